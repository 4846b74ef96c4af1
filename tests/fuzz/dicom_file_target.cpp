#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "data/DCMDataStruct.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"

namespace {

// Voxels plus control volume an input may ask for: enough for every seed,
// small enough that a decoder told to expand a few bytes into a large image
// is refused before it allocates.
constexpr uint64_t kBudget = uint64_t(64) << 20;

// The input as a file without touching the disk: a memory file reached
// through its /proc/self/fd link.
int memoryFile() {
  static const int fd = memfd_create("nyra-fuzz-dicom", MFD_CLOEXEC);
  return fd;
}

}  // namespace

int NyraFuzz_dicomFile(const uint8_t* data, std::size_t size) {
  const int fd = memoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) return 0;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  ImportOptions options;
  options.memoryBudget = kBudget;
  options.fileChecks = true;
  // Loaded as the program loads a file (import, enhancement, preparation).
  const std::unique_ptr<Import> import = VolumeLoad_import(path, options);
  _DCMDataStruct* r = FuzzSupport_checkedImport(*import);
  if (!r) return 0;
  FuzzSupport_check(r->width >= 1 && r->height >= 1 && r->depth >= 2, "accepted volume", "dimensions of a 3D volume");
  FuzzSupport_checkLoaded(*r);
  return 0;
}
