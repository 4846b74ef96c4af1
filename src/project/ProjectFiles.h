// Project files: a volume stored as a text header (B.dat), the raw voxels
// (B.raw) and the raw control volume (B.ctr, 8- and 16-bit volumes only).
// Every function returns a status and, on failure, a message naming the
// file; nothing is allocated from a size that was not checked first.
#pragma once

#include <cstdint>
#include <string>

#include "data/DCMDataStruct.h"

// What a header held besides the record fields.
struct ProjectHeader {
  int noiseThreshold = 0;
  // Which of the keys that fix the buffer size were present.
  bool hasDim = false;
  bool hasBufferLength = false;
  bool hasDataType = false;
};

// Writes the thirteen header lines for `record` (reals with six significant
// digits, in the C locale); line feeds inside texts become blanks. The file
// is written, flushed and synced; false with a message on any error.
bool writeTextData(const _DCMDataStruct* record, int noiseThreshold, const std::string& fileName, std::string* error);
// Reads a header into `record`: unknown lines are ignored, later lines win,
// absent keys leave fields as they were. False (with a message) only when
// the file cannot be opened or is too large to be a header.
bool readTextData(_DCMDataStruct* record, const std::string& fileName, ProjectHeader* header, std::string* error);
// Writes exactly `length` bytes, then flushes and syncs the file.
bool writeRawData(const char* data, uint64_t length, const std::string& fileName, std::string* error);
// Reads exactly `length` bytes from the start of the file; true on success.
// A file shorter than `length` is an error.
bool readRawData(char* data, uint64_t length, const std::string& fileName, std::string* error);

// Checks the fields that size the buffers: the keys are present, the
// dimensions lie in 1..4096, DataType is known (0..4), Dim's product times
// the element size equals BufferLength, and the volume with its control
// volume fits `memoryBudget` (0: the import's default budget).
bool Project_checkHeader(const _DCMDataStruct& header, const ProjectHeader& keys, const std::string& fileName,
                         std::string* error, uint64_t memoryBudget = 0);

// Bytes of the .ctr file for a record (0 when none is written).
uint64_t Project_controlFileSize(const _DCMDataStruct& record);

// What the user is told after opening a project whose samples cannot be
// displayed (32-bit integer or floating-point); empty for 8- and 16-bit.
std::string Project_displayWarning(const _DCMDataStruct& record, const std::string& datPath);

// Reads base.dat, base.raw and base.ctr. The header is checked and the side
// files must have exactly the expected sizes before anything is allocated.
// On success the header fields, buffer and control volume of `record` are
// replaced and its histogram released; on failure `record` is unchanged.
bool Project_read(const std::string& base, _DCMDataStruct* record, int* noiseThreshold, std::string* error,
                  uint64_t memoryBudget = 0);
// Writes base.dat, base.raw and base.ctr (no .ctr for 32-bit and wider
// types). Each file goes to a temporary name in the same folder, is synced,
// and is renamed into place, the header last. The files of an existing
// project are kept under backup names until all renames have succeeded; on
// any failure the temporaries are removed and the previous files put back.
bool Project_write(const std::string& base, const _DCMDataStruct& record, int noiseThreshold, std::string* error);
