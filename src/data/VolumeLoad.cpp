/*
 * Loads a volume in a fixed order: the import first, then the enhancement, then the preparation,
 * and the last two run only on a valid import.
 */
#include "data/VolumeLoad.h"

#include "data/Enhance.h"
#include "data/Preprocessing.h"

void VolumeLoad_enhance(_DCMDataStruct* record) {
  // Only constructed, so whatever it does to the record happens in its constructor.
  if (record) Enhance enhance(record);
}

void VolumeLoad_prepare(_DCMDataStruct* record) {
  if (!record) return;
  // Extents are computed before Preprocessing fills the maximum and the histogram.
  DCMData_computeExtents(*record);
  Preprocessing preprocessing(record);
}

std::unique_ptr<Import> VolumeLoad_import(const std::string& path, const ImportOptions& options,
                                          const ImportIsolation* isolation) {
  std::unique_ptr<Import> import =
      isolation ? Import::isolated(path, options, *isolation) : std::make_unique<Import>(path, options);
  if (import->isValid()) {
    VolumeLoad_enhance(import->getDataStruct());
    VolumeLoad_prepare(import->getDataStruct());
  }
  return import;
}
