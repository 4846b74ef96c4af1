// The bodies of the libFuzzer harnesses. Each harness (NAME_fuzzer.cpp) calls
// its target; the unit tests replay the committed corpus and the regression
// inputs through the same functions, so that a build without the fuzzer
// still catches a crash found once.
#pragma once

#include <cstddef>
#include <cstdint>

// One DICOM file as the program imports it: the file checks of the import
// command, the import (parse, decode, reorientation) and the enhancement.
// Aborts when an accepted volume breaks the record's invariants.
int NyraFuzz_dicomFile(const uint8_t* data, std::size_t size);
// One NIfTI file (.nii, or .nii.gz when the input is a gzip stream) as the
// program imports it: the header checks, the library's read, the sample
// mapping and reorientation, and the enhancement. Aborts when an accepted
// volume breaks the record's invariants.
int NyraFuzz_niftiFile(const uint8_t* data, std::size_t size);
// One project as the program opens it: the header text, the side files and
// what a killed save may have left beside them (the input's pieces, split at
// lines "~~~~"), read, checked, recovered; an opened project is opened again
// and saved and read back. Aborts when an opened project breaks the record's
// invariants or does not round-trip.
int NyraFuzz_projectOpen(const uint8_t* data, std::size_t size);
