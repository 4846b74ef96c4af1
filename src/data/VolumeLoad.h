// A volume loaded the way the program loads it, in one place for the
// program, the tools, the benchmarks and the tests: the import (in this
// process or in the worker), the enhancement every import gets, and the
// preparation every loaded volume (imported or opened) gets before it is
// drawn.
#pragma once

#include <memory>
#include <string>

#include "data/DCMDataStruct.h"
#include "data/Import.h"

// The enhancement of an imported record: samples rescaled and equalised
// (8- and 16-bit volumes; other types are left alone).
void VolumeLoad_enhance(_DCMDataStruct* record);

// What a loaded record gets before it is drawn: its extents and the values
// derived from its voxels (largest value, histogram).
void VolumeLoad_prepare(_DCMDataStruct* record);

// Imports `path` (in the worker process when `isolation` is given, else in
// this process) and, when the import is valid, enhances and prepares its
// record. Never null; a refusal is reported by the importer as usual.
std::unique_ptr<Import> VolumeLoad_import(const std::string& path, const ImportOptions& options = ImportOptions(),
                                          const ImportIsolation* isolation = nullptr);
