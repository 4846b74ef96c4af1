// libFuzzer harness: one project (header, side files, leftovers of a killed
// save) through the program's open path.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return NyraFuzz_projectOpen(data, size);
}
