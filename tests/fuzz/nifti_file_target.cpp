#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "data/DCMDataStruct.h"
#include "data/Enhance.h"
#include "data/Import.h"

namespace {

// Voxels plus control volume an input may ask for: enough for every seed,
// small enough that a header claiming a large volume is refused first.
constexpr uint64_t kBudget = uint64_t(64) << 20;

// A folder of this process: the NIfTI library tells a file's form by its
// name, so the input is written as a named file (in memory where the
// system has a folder for it).
const std::string& folder() {
  static const std::string dir = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/nyra-fuzz-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    return made ? std::string(made) : std::string();
  }();
  return dir;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "accepted volume breaks an invariant: %s\n", what);
    std::abort();
  }
}

}  // namespace

int NyraFuzz_niftiFile(const uint8_t* data, std::size_t size) {
  if (folder().empty()) return 0;
  // A gzip stream is named .nii.gz, anything else .nii.
  const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  const std::string path = folder() + (gzip ? "/input.nii.gz" : "/input.nii");
  std::remove((folder() + "/input.nii").c_str());
  std::remove((folder() + "/input.nii.gz").c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  ImportOptions options;
  options.memoryBudget = kBudget;
  Import import(path, options);
  if (!import.isValid()) {
    check(!import.errorMessage().empty(), "a refusal without a message");
    return 0;
  }
  _DCMDataStruct* r = import.getDataStruct();
  const int64_t voxels = static_cast<int64_t>(r->width) * r->height * r->depth;
  check(r->width >= 2 && r->height >= 2 && r->depth >= 2, "dimensions of a 3D volume");
  check(r->dataType == DATA_8BIT || r->dataType == DATA_16BIT, "a displayable data type");
  check(r->bufferLength == voxels * static_cast<int64_t>(DataType_elementSize(r->dataType)), "buffer length");
  check(static_cast<int64_t>(r->buffer.size()) == r->bufferLength, "buffer size");
  check(static_cast<int64_t>(r->controlVolume.size()) == 4 * voxels, "control volume size");
  for (float s : {r->dx, r->dy, r->dz}) check(std::isfinite(s) && s > 0, "spacing");
  check(std::isfinite(r->valueScale) && r->valueScale > 0 && std::isfinite(r->valueOffset), "value mapping");
  Enhance enhance(r);
  return 0;
}
