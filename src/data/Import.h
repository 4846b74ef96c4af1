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
// True when the file reads as a DICOM data set (the first check of a file import).
bool isReadableDicomFile(const std::string& path);

class Import {
 public:
  // The whole import runs here; it never throws. `memoryBudget` limits the
  // bytes of voxels plus control volume (0: half of the machine's memory).
  explicit Import(const std::string& path, ProgressObserver* progress = nullptr, uint64_t memoryBudget = 0);
  ~Import();
  Import(const Import&) = delete;
  Import& operator=(const Import&) = delete;

  // True when the record holds a complete, reoriented volume.
  bool isValid() const { return valid; }
  // Why the input was refused (names the file); empty on success.
  const std::string& errorMessage() const { return error; }
  // Something the user must know about an accepted volume (for example
  // samples that cannot be displayed); empty when there is nothing to say.
  const std::string& warningMessage() const { return warning; }

  // The record; it lives as long as this object.
  _DCMDataStruct* getDataStruct() { return &record; }

  // Puts a record into the fixed layout, mirroring and permuting its voxels
  // (8- and 16-bit volumes). The stored slice direction is taken from the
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
  bool importFile(const std::string& path, ProgressObserver* progress);
  bool importDirectory(const std::string& path, ProgressObserver* progress);
  bool fail(const std::string& message);
  // Set when a directory is read again with its slices kept as stored.
  bool slotLayout = false;

  _DCMDataStruct record;
  bool valid = false;
  std::string error;
  std::string warning;
  uint64_t budget = 0;
};
