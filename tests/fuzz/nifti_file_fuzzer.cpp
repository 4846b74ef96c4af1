// libFuzzer harness: one NIfTI file (.nii or .nii.gz) through the program's
// import: our header checks, the NIfTI library's read, the mapping of its
// samples and the reorientation, then the enhancement.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { return NyraFuzz_niftiFile(data, size); }
