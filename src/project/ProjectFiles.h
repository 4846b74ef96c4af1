// Project files: a volume stored as a text header (B.dat), the raw voxels
// (B.raw) and the raw control volume (B.ctr, 8- and 16-bit volumes only).
// Every function returns a status and, on failure, a message naming the
// file; nothing is allocated from a size that was not checked first.
//
// Crash consistency. The header is the commit record of a project: besides
// its thirteen fields it lists every side file with its size and CRC-32C
// ("SideFile:raw 70371640 crc32c 1a2b3c4d"). A save writes each side file
// and the header to fresh temporary names beside their final ones
// (B.raw.tmp-<pid>-<tag>), syncs them and the folder, renames the header into
// place (the commit), then renames the side files. Killed before the commit,
// the old header still describes the old side files, which were not touched;
// killed after it, the new header describes side files that are either in
// place or still under their temporary names. An open takes each side file
// from its own name or, failing that, from a temporary whose size and
// checksum match the header; it moves such a file into place and removes
// what killed saves left behind. A side file that matches neither is refused
// with a message: a project never opens as a mix of two saves. Headers
// without the list (written by earlier versions) are read as before, with
// the sizes checked. A new kind of side file joins by adding one entry to
// the list the save writes and the open reads (see ProjectFiles.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/DCMDataStruct.h"

// One entry of the header's side-file list.
struct ProjectSideFileEntry {
  std::string suffix;  // the file is base + "." + suffix
  uint64_t size = 0;
  uint32_t crc32c = 0;
};

// What a header held besides the record fields.
struct ProjectHeader {
  int noiseThreshold = 0;
  // Which of the keys that fix the buffer size were present.
  bool hasDim = false;
  bool hasBufferLength = false;
  bool hasDataType = false;
  // The side-file list, in the order read (a later line for a suffix
  // replaces an earlier one); empty in headers of earlier versions.
  std::vector<ProjectSideFileEntry> sideFiles;
  // The first side-file line that could not be read, if any.
  std::string sideFileError;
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

// Checks the fields that size and place the volume: the keys are present,
// the dimensions lie in 1..4096, the voxel spacing is finite and within
// Project_kMinSpacing..Project_kMaxSpacing millimetres, DataType is known
// (0..4), Dim's product times the element size equals BufferLength, the
// side-file list (when there is one) is well formed and agrees with these
// sizes, and the volume with its control volume fits `memoryBudget` (0: the
// import's default budget).
bool Project_checkHeader(const _DCMDataStruct& header, const ProjectHeader& keys, const std::string& fileName,
                         std::string* error, uint64_t memoryBudget = 0);
constexpr float Project_kMinSpacing = 0.001f;
constexpr float Project_kMaxSpacing = 1000.0f;

// Bytes of the .ctr file for a record (0 when none is written).
uint64_t Project_controlFileSize(const _DCMDataStruct& record);

// What the user is told after opening a project whose samples cannot be
// displayed (32-bit integer or floating-point); empty for 8- and 16-bit.
std::string Project_displayWarning(const _DCMDataStruct& record, const std::string& datPath);

// A side file that keeps what the user did with the volume (measurements,
// transfer functions): written with the project under base + "." + suffix,
// listed in the header like the volume's own side files, and read back when
// the header lists it. A project opens without such a file when it is
// missing from the list (projects of earlier versions). The measurement,
// transfer-function and value files are optional: when one is missing, damaged
// or larger than Project_kMaxExtraBytes the volume opens without it and
// `extraErrors` says why. A listed file of any other kind (written by a
// later version) is checked like the volume's own files: the project opens
// only when it matches.
struct ProjectExtraFile {
  std::string suffix;
  std::string data;
};
constexpr uint64_t Project_kMaxExtraBytes = uint64_t(64) << 20;
constexpr const char* Project_kMeasurementSuffix = "msr";
constexpr const char* Project_kTransferFunctionSuffix = "tf";
// The values of the file for the volume's samples (a volume of another
// sample type mapped onto 16 bits keeps them for its read-outs).
constexpr const char* Project_kValuesSuffix = "val";
bool Project_isExplorationSuffix(const std::string& suffix);

// A record opened from a project of floating-point samples (written by
// earlier versions) mapped onto 16 bits as the import maps such samples,
// with a zeroed control volume; true when it was mapped (the record then
// wants the enhancement of an import). 32-bit integer projects stay as they
// are: their header does not say whether the samples are signed.
bool Project_mapWideSamples(_DCMDataStruct* record);

// Reads base.dat, base.raw and base.ctr. The header is checked and the side
// files must have exactly the expected sizes (and, when the header lists
// them, checksums) before the record changes. On success the header fields,
// buffer and control volume of `record` are replaced and its histogram
// released; side files found under a killed save's temporary names are moved
// into place and its other leftovers removed. On failure `record` and the
// files are unchanged.
// With `extras`, every other side file the header lists is read (checked
// like the others) and handed back.
bool Project_read(const std::string& base, _DCMDataStruct* record, int* noiseThreshold, std::string* error,
                  uint64_t memoryBudget = 0, std::vector<ProjectExtraFile>* extras = nullptr,
                  std::vector<std::string>* extraErrors = nullptr);
// Writes base.dat, base.raw and base.ctr (no .ctr for 32-bit and wider
// types) so that, whenever the process stops, the project opens as exactly
// the previous one or exactly the new one (see above). A record whose header
// would be refused on opening is not written. A file-size limit makes the
// write fail with a message instead of ending the process. On failure
// before the commit the temporaries are removed and the previous project is
// unchanged. A failure after it (a side file that cannot be renamed into
// place) leaves the new project, which opens from the temporary name; then
// `committed` (when given) is set and the message says so.
// `extras` are written, synced and committed with the others (suffixes of
// letters and digits other than dat, raw and ctr, each at most
// Project_kMaxExtraBytes).
bool Project_write(const std::string& base, const _DCMDataStruct& record, int noiseThreshold, std::string* error,
                   bool* committed = nullptr, const std::vector<ProjectExtraFile>* extras = nullptr);

// A small file of its own (a transfer-function preset) written as safely as
// a project: a temporary beside it, synced, then renamed over the old one.
bool Project_writeFileSafely(const std::string& path, const std::string& data, std::string* error);
// Reads a whole file of at most `maxBytes`; false with a message otherwise.
bool Project_readSmallFile(const std::string& path, uint64_t maxBytes, std::string* data, std::string* error);

// Names that a killed save may have left beside base's files: base + "." +
// suffix + ".tmp-" or ".bak-" + process id [+ "-" + tag]. Those of processes
// still running are not listed.
std::vector<std::string> Project_leftovers(const std::string& base);

// The file calls of saving and opening projects. A test may install its own
// (deriving from this class and calling through) to fail or stop a save or
// an open at any one of them.
class ProjectFileCalls {
 public:
  virtual ~ProjectFileCalls() = default;
  virtual int open(const char* path, int flags, unsigned mode);
  virtual long read(int fd, void* data, std::size_t size);
  virtual long write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
};
// Installs `calls` (not owned; nullptr restores the system's own calls).
void Project_setFileCalls(ProjectFileCalls* calls);
