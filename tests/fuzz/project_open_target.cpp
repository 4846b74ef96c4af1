#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "data/VolumeLoad.h"
#include "project/ProjectFiles.h"

namespace {

// Voxels plus control volume a project may ask for: larger than every seed,
// small enough that a header claiming a huge volume is refused first.
constexpr uint64_t kBudget = uint64_t(64) << 20;

// The files an input becomes, in the order of its pieces.
const char* const kPieces[] = {".dat", ".raw", ".ctr", ".raw.tmp-", ".ctr.tmp-", ".msr"};
constexpr char kSeparator[] = "\n~~~~\n";

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "opened project breaks an invariant: %s\n", what);
    std::abort();
  }
}

// The harness's folder (FuzzSupport_folder) is emptied before each input.
void emptyFolder(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
}

bool writeBytes(const std::string& name, const uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The fields that an open fills and a save writes. A save leaves the marks
// of measurements and of the sphere out of the tag file: with `saved`, b's
// tags are a's without them.
bool sameVolume(const _DCMDataStruct& a, const _DCMDataStruct& b, bool saved = false) {
  auto close = [](float x, float y) { return std::fabs(x - y) <= 1e-5f * std::fabs(x); };
  if (!(a.width == b.width && a.height == b.height && a.depth == b.depth && close(a.dx, b.dx) && close(a.dy, b.dy) &&
        close(a.dz, b.dz) && a.dataType == b.dataType && a.bufferLength == b.bufferLength && a.buffer == b.buffer &&
        a.controlVolume.size() == b.controlVolume.size()))
    return false;
  for (std::size_t i = 0; i < a.controlVolume.size(); ++i) {
    const uint8_t tag = a.controlVolume[i];
    const uint8_t expected = saved && i % 4 == 0 && ControlVolume_isMarkTag(tag) ? uint8_t(TAG_NONE) : tag;
    if (b.controlVolume[i] != expected) return false;
  }
  return true;
}

}  // namespace

int NyraFuzz_projectOpen(const uint8_t* data, std::size_t size) {
  const std::string& dir = FuzzSupport_folder();
  if (dir.empty()) return 0;
  emptyFolder(dir);
  const std::string base = dir + "/p";
  // The input is the header, then the side files and leftovers of a killed
  // save, separated by kSeparator; pieces that are not there are no files.
  const std::string pid = std::to_string(static_cast<long>(getpid()));
  std::size_t start = 0, index = 0;
  const std::size_t sep = sizeof kSeparator - 1;
  while (index < sizeof kPieces / sizeof kPieces[0]) {
    const uint8_t* found = static_cast<const uint8_t*>(
        size - start >= sep ? memmem(data + start, size - start, kSeparator, sep) : nullptr);
    const std::size_t end = found ? static_cast<std::size_t>(found - data) : size;
    std::string name = base + kPieces[index];
    if (name.back() == '-') name += pid + "-00c0ffee";
    if (!writeBytes(name, data + start, end - start)) return 0;
    ++index;
    if (!found) break;
    start = end + sep;
  }

  _DCMDataStruct record;
  record.width = 7;  // what a refused open must leave alone
  int noise = -5;
  std::string error;
  if (!Project_read(base, &record, &noise, &error, kBudget)) {
    check(!error.empty(), "a refusal without a message");
    check(record.width == 7 && record.buffer.empty() && noise == -5, "a refused open changed the record");
    return 0;
  }
  const int64_t voxels = static_cast<int64_t>(record.width) * record.height * record.depth;
  check(record.width >= 1 && record.height >= 1 && record.depth >= 1 && record.width <= 4096 && record.height <= 4096 &&
            record.depth <= 4096,
        "dimensions");
  check(record.bufferLength == voxels * static_cast<int64_t>(DataType_elementSize(record.dataType)), "buffer length");
  check(static_cast<int64_t>(record.buffer.size()) == record.bufferLength, "buffer size");
  check(record.controlVolume.size() == Project_controlFileSize(record), "control volume size");
  for (float s : {record.dx, record.dy, record.dz})
    check(std::isfinite(s) && s >= Project_kMinSpacing && s <= Project_kMaxSpacing, "spacing");
  check(Project_leftovers(base).empty(), "leftovers of a killed save after an open");

  // The project opens the same way again, and saved anew it reads back the same.
  _DCMDataStruct again;
  check(Project_read(base, &again, nullptr, &error, kBudget), "a second open fails");
  check(sameVolume(record, again), "a second open differs");
  check(Project_write(dir + "/q", record, noise, &error), "an opened project cannot be saved");
  _DCMDataStruct saved;
  int savedNoise = 0;
  check(Project_read(dir + "/q", &saved, &savedNoise, &error, kBudget), "a saved project cannot be opened");
  check(sameVolume(record, saved, true) && savedNoise == noise, "a saved project reads back differently");

  // The project files are this harness's stage: the reads, refusals and the
  // round trip above call them one by one, since a refusal must leave the
  // record alone and a saved project must read back the same. What the
  // program does next with an opened record is the preparation of every
  // loaded volume.
  VolumeLoad_prepare(&record);
  FuzzSupport_checkLoaded(record);
  return 0;
}
