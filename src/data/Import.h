// DICOM import: reads one DICOM file (normally multi-frame) or a directory
// holding the 2D slices of one series into a volume record, orders the
// slices, checks what it reads before allocating, and puts the volume into
// the fixed axis layout (x towards posterior, y towards superior, z towards
// the patient's left).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/DCMDataStruct.h"

class ProgressObserver;

// Number of image dimensions larger than one of a DICOM file: 3 for a
// multi-frame image with at least two rows, columns and frames, 2 for a
// 2D image, 1 when only one of rows and columns exceeds one, 0 when the
// file cannot be read as DICOM (then "Passo 3" or "Passo 4" goes to
// standard output).
int getImageDim(const std::string& path);
// The same; `reason` (when not null) says why a count below 3 is not a
// volume (not DICOM, truncated, unsupported transfer syntax, not an image,
// a single 2D image).
int getImageDim(const std::string& path, std::string* reason);
// True when the file reads as a DICOM data set (the first check of a file
// import); `reason` (when not null) says why not.
bool isReadableDicomFile(const std::string& path, std::string* reason = nullptr);

// True when the path is a NIfTI file by its name (.nii, .nii.gz, .hdr,
// .img) or its first bytes; the import reads it as NIfTI instead of DICOM.
bool Import_isNiftiPath(const std::string& path);

// One series of a DICOM folder, as the user chooses among them: the single
// slices of one Series Instance UID, or one multi-frame file.
struct DicomSeries {
  std::string key;  // what ImportOptions::series names: "uid:" + UID, or "file:" + path
  std::string patientName, studyDate, seriesNumber, description, modality;
  std::string orientation;                // "axial", "coronal", "sagittal", "oblique" or "mixed"
  int rows = 0, columns = 0, slices = 0;  // slices: files, or frames of a multi-frame file
  bool multiFrame = false;
  // False when the series cannot form a volume; `problem` says why.
  bool usable = false;
  std::string problem;
  std::vector<std::string> files;
};
// A file of a folder that is not part of any series, and why.
struct SkippedFile {
  std::string name, reason;
};
// One line for a series: number, description, modality, size, orientation.
std::string DicomSeries_describe(const DicomSeries& series);

// How an import ended.
enum ImportOutcome {
  IMPORT_DONE = 0,       // a volume
  IMPORT_UNREADABLE,     // the file is not readable DICOM (file checks)
  IMPORT_NO_IMAGE,       // the file has no image of one dimension or more (file checks)
  IMPORT_NOT_3D,         // the file holds a 1D or 2D image (file checks)
  IMPORT_REFUSED,        // the input cannot be imported; errorMessage() says why
  IMPORT_CHOOSE_SERIES,  // the folder holds several series: series() lists them
};

struct ImportOptions {
  // Told of the files read (directory import); may be null.
  ProgressObserver* progress = nullptr;
  // Bytes of voxels plus control volume allowed (0: defaultMemoryBudget()).
  uint64_t memoryBudget = 0;
  // A file goes through the import command's checks first: readable DICOM
  // (IMPORT_UNREADABLE), an image (IMPORT_NO_IMAGE), three dimensions
  // (IMPORT_NOT_3D).
  bool fileChecks = false;
  // A folder: the key of the series to import (DicomSeries::key, or "#N"
  // for the N-th of series()); empty: the folder's only volume, or
  // IMPORT_CHOOSE_SERIES when it holds several.
  std::string series;
  // False: no control volume is allocated (the import worker leaves it to
  // the program that receives the voxels).
  bool controlVolume = true;
};

// How an import in a child process is bounded.
struct ImportIsolation {
  // The worker executable; empty: nyra-import-worker beside the running
  // program, else in the current directory.
  std::string workerPath;
  // Seconds the worker may go without reporting progress (a hang).
  int idleSeconds = 120;
  // Processor seconds the worker may use in all.
  int cpuSeconds = 900;
  // Address space of the worker in bytes; 0: the memory budget plus 1 GiB.
  uint64_t addressSpace = 0;
};

class Import {
 public:
  // The whole import runs here; it never throws. `memoryBudget` limits the
  // bytes of voxels plus control volume (0: half of the machine's memory).
  explicit Import(const std::string& path, ProgressObserver* progress = nullptr, uint64_t memoryBudget = 0);
  Import(const std::string& path, const ImportOptions& options);
  ~Import();

  // The same import run by a child process (the worker executable), so that
  // whatever the DICOM library does on an untrusted file (crash, abort,
  // hang, runaway allocation) becomes a refusal naming the file. Progress
  // comes back through a pipe, the voxels through shared memory; the worker's
  // memory and time are bounded. Never null.
  static std::unique_ptr<Import> isolated(const std::string& path, const ImportOptions& options,
                                          const ImportIsolation& isolation = ImportIsolation());
  // The body of the worker executable: imports as `isolated` asks, reporting
  // on `channel` and leaving the voxels in the memory file `voxels`.
  // Returns the process exit status.
  static int workerMain(int argc, char** argv, int channel, int voxels);
  // Told the name of every file just before the import reads it (the worker
  // reports it, so that a failure can name the file); null: nobody.
  static void setReadingListener(void (*listener)(const std::string& file));
  Import(const Import&) = delete;
  Import& operator=(const Import&) = delete;

  // True when the record holds a complete, reoriented volume.
  bool isValid() const { return valid; }
  ImportOutcome outcome() const { return result; }
  // Why the input was refused (names the file; after a failed file check it
  // is the reason alone, the caller names the file); empty on success.
  const std::string& errorMessage() const { return error; }
  // Something the user must know about an accepted volume (for example
  // samples that cannot be displayed); empty when there is nothing to say.
  const std::string& warningMessage() const { return warning; }

  // The series of the folder imported (all of them, usable or not, in
  // display order) and the files it skipped; empty for a file.
  const std::vector<DicomSeries>& series() const { return seriesFound; }
  const std::vector<SkippedFile>& skipped() const { return skippedFiles; }

  // The record; it lives as long as this object.
  _DCMDataStruct* getDataStruct() { return &record; }

  // Puts a record into the fixed layout, mirroring and permuting its voxels
  // (8- and 16-bit volumes; see data/Reorient.h). The stored slice direction is taken from the
  // record's `sliceDirection` (the direction in which the stored slices
  // follow one another); when it is zero, rowDirection x columnDirection is
  // used. Direction signs are corrected for every data type. Returns false,
  // leaving the record unchanged, when the three dominant axes are not a
  // permutation of the patient axes.
  static bool ReorientImageVolume(_DCMDataStruct* record);
  // Same, with the stored slice z of the record found at slot
  // sliceSlots[z] of the buffer (empty: slot z). Used by the directory
  // import to order the slices in the same pass.
  static bool ReorientImageVolume(_DCMDataStruct* record, const std::vector<int>& sliceSlots);

  // The memory budget used when none is given: half the physical memory.
  static uint64_t defaultMemoryBudget();

 private:
  Import() = default;
  friend class ImportChannel;
  bool importFile(const std::string& path, ProgressObserver* progress);
  bool importDirectory(const std::string& path, const ImportOptions& options);
  bool importNifti(const std::string& path, ProgressObserver* progress);
  bool importSlices(const std::string& path, std::vector<std::string> names, ProgressObserver* progress);
  bool fail(const std::string& message);
  bool fileChecks(const std::string& path);
  void run(const std::string& path, const ImportOptions& options);
  ImportOutcome result = IMPORT_REFUSED;
  std::vector<DicomSeries> seriesFound;
  std::vector<SkippedFile> skippedFiles;
  // Set when a directory is read again with its slices kept as stored.
  bool slotLayout = false;

  _DCMDataStruct record;
  bool valid = false;
  std::string error;
  std::string warning;
  uint64_t budget = 0;
  bool allocateControlVolume = true;
};
