#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "FuzzTargets.h"
#include "data/DCMDataStruct.h"
#include "data/Enhance.h"
#include "data/Import.h"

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

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "accepted volume breaks an invariant: %s\n", what);
    std::abort();
  }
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
  Import import(path, options);
  if (!import.isValid()) {
    check(!import.errorMessage().empty(), "a refusal without a message");
    return 0;
  }
  _DCMDataStruct* r = import.getDataStruct();
  const int64_t voxels = static_cast<int64_t>(r->width) * r->height * r->depth;
  check(r->width >= 1 && r->height >= 1 && r->depth >= 2, "dimensions of a 3D volume");
  check(r->bufferLength == voxels * static_cast<int64_t>(DataType_elementSize(r->dataType)), "buffer length");
  check(static_cast<int64_t>(r->buffer.size()) == r->bufferLength, "buffer size");
  check(static_cast<int64_t>(r->controlVolume.size()) == 4 * voxels, "control volume size");
  for (float s : {r->dx, r->dy, r->dz}) check(std::isfinite(s) && s > 0, "spacing");
  Enhance enhance(r);
  return 0;
}
