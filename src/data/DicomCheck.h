// Structural check of a DICOM file before it is handed to the DICOM
// library: every data element, sequence, item and pixel fragment must lie
// within the file, so that a truncated or damaged file is refused here
// instead of tripping the library's internal assertions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

// True when the bytes form a complete data set (with or without preamble
// and file meta information). `reason` says what is wrong otherwise.
bool DicomCheck_structure(const uint8_t* data, std::size_t size, std::string* reason);

// A read-only, seekable stream over bytes in memory (no copy).
class DicomCheck_MemoryBuffer : public std::streambuf {
 public:
  DicomCheck_MemoryBuffer(const char* data, std::size_t size);

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};
