// Structural check of a DICOM file before it is handed to the DICOM
// library: only the standard value representations, every data element,
// sequence, item and pixel fragment within the file, the file meta
// information laid out as the standard says, a transfer syntax the import
// reads, and the attributes the library reads as numbers in their proper
// form, so that a truncated or damaged file is refused here instead of
// tripping the library's internal assertions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

// Why a file was refused, for the user's message.
enum DicomCheckProblem {
  DICOMCHECK_OK = 0,
  DICOMCHECK_NOT_DICOM,        // neither a DICOM file nor a bare data set
  DICOMCHECK_DAMAGED,          // truncated or damaged
  DICOMCHECK_TRANSFER_SYNTAX,  // a transfer syntax the import does not read
};

struct DicomCheckResult {
  DicomCheckProblem problem = DICOMCHECK_OK;
  std::string reason;          // what is wrong, a sentence without final stop
  std::string transferSyntax;  // as named by the file meta information (empty without one)
  // Series Instance UID of a file refused only for its transfer syntax,
  // when its data set is intact (so the folder scan can tell its series).
  std::string seriesUID;
};

// True when the bytes form a complete data set (with or without preamble
// and file meta information). A deflated data set is inflated to be
// checked, up to `maxInflated` bytes.
bool DicomCheck_structure(const uint8_t* data, std::size_t size, DicomCheckResult* result,
                          std::size_t maxInflated = std::size_t(1) << 30);
// The same with only the reason.
bool DicomCheck_structure(const uint8_t* data, std::size_t size, std::string* reason);

// Transfer syntaxes the import reads (uncompressed, deflated, RLE, JPEG
// family, JPEG-LS, JPEG 2000).
bool DicomCheck_supportedTransferSyntax(const std::string& uid);

// A read-only, seekable stream over bytes in memory (no copy).
class DicomCheck_MemoryBuffer : public std::streambuf {
 public:
  DicomCheck_MemoryBuffer(const char* data, std::size_t size);

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};
