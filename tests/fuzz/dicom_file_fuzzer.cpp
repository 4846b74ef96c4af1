// libFuzzer harness: one DICOM file through the program's single-file import.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { return NyraFuzz_dicomFile(data, size); }
