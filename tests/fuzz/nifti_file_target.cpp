#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "data/DCMDataStruct.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"

namespace {

// Voxels plus control volume an input may ask for: enough for every seed,
// small enough that a header claiming a large volume is refused first.
constexpr uint64_t kBudget = uint64_t(64) << 20;

}  // namespace

int NyraFuzz_niftiFile(const uint8_t* data, std::size_t size) {
  // The NIfTI library tells a file's form by its name: the input is written
  // as a named file.
  const std::string& folder = FuzzSupport_folder();
  if (folder.empty()) return 0;
  // A gzip stream is named .nii.gz, anything else .nii.
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  const std::string path = folder + (gzip ? "/input.nii.gz" : "/input.nii");
  std::remove((folder + "/input.nii").c_str());
  std::remove((folder + "/input.nii.gz").c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  ImportOptions options;
  options.memoryBudget = kBudget;
  // Loaded as the program loads a file (import, enhancement, preparation).
  const std::unique_ptr<Import> import = VolumeLoad_import(path, options);
  _DCMDataStruct* r = FuzzSupport_checkedImport(*import);
  if (!r) return 0;
  const char* const volume = "accepted volume";
  FuzzSupport_check(r->width >= 2 && r->height >= 2 && r->depth >= 2, volume, "dimensions of a 3D volume");
  FuzzSupport_check(r->dataType == DATA_8BIT || r->dataType == DATA_16BIT, volume, "a displayable data type");
  FuzzSupport_check(std::isfinite(r->valueScale) && r->valueScale > 0 && std::isfinite(r->valueOffset), volume,
                    "value mapping");
  FuzzSupport_checkLoaded(*r);
  return 0;
}
