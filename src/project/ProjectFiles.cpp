#include "project/ProjectFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "control/ControlVolume.h"
#include "data/Import.h"
#include "data/LargeBuffer.h"
#include "data/Samples.h"
#include "project/Checksum.h"

// --- file calls ------------------------------------------------------------

int ProjectFileCalls::open(const char* path, int flags, unsigned mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}
long ProjectFileCalls::read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }
long ProjectFileCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int ProjectFileCalls::fsync(int fd) { return ::fsync(fd); }
int ProjectFileCalls::close(int fd) { return ::close(fd); }
int ProjectFileCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int ProjectFileCalls::unlink(const char* path) { return ::unlink(path); }

namespace {

ProjectFileCalls* installedCalls = nullptr;

ProjectFileCalls& io() {
  static ProjectFileCalls system;
  return installedCalls ? *installedCalls : system;
}

}  // namespace

void Project_setFileCalls(ProjectFileCalls* calls) { installedCalls = calls; }

namespace {

constexpr uint64_t kMaxHeaderBytes = 1 << 20;
constexpr int kMaxDimension = 4096;
// Bytes per read or write call; checksums are taken over the same pieces
// while they are in the cache.
constexpr std::size_t kChunk = std::size_t(4) << 20;
constexpr std::size_t kMaxSideFiles = 16;
constexpr std::size_t kMaxSuffix = 16;

std::string systemError() { return std::strerror(errno); }

// What the user reads for a failed write.
std::string writeFailure(int code) {
  if (code == EFBIG) return "the file is larger than this file system or the session's file-size limit allows";
  return std::strerror(code);
}

std::string real(float v) {
  char text[64];
  auto res = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::general, 6);
  return std::string(text, res.ptr);
}

std::string hex8(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string oneLine(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// Base-10 integer as atoi reads it: leading blanks skipped, optional sign,
// digits up to the first other character; empty gives 0. Clamped to int64.
int64_t parseInteger(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v < (int64_t(1) << 50)) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

// A real as strtod reads it, narrowed to float. Text that is no number, or
// "nan" and "inf", gives 0; a finite value beyond the float range gives an
// infinity of its sign (which the header check refuses where it matters).
float parseReal(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  double v = 0;
  auto res = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves v as it was; the sign and size tell what was meant.
    const char* first = s.data() + i;
    const char* last = first + (res.ptr - first);
    const bool negative = *first == '-';
    const char* e = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    const bool negativeExponent = e != last && e + 1 != last && e[1] == '-';
    const char* wholeDigits = first + (negative ? 1 : 0);
    const bool noWholePart = std::all_of(wholeDigits, std::find(wholeDigits, e, '.'), [](char c) { return c == '0'; });
    if (negativeExponent || (e == last && noWholePart)) return 0.0f;
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (res.ec != std::errc() || !std::isfinite(v)) return 0.0f;
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

int32_t toInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

std::vector<std::string> pieces(const std::string& value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = value.find(' ', start);
    out.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string piece(const std::vector<std::string>& p, std::size_t i) { return i < p.size() ? p[i] : std::string(); }

bool isSuffix(const std::string& s) {
  if (s.empty() || s.size() > kMaxSuffix) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// "raw 70371640 crc32c 1a2b3c4d" into an entry; false when malformed.
bool parseSideFile(const std::string& value, ProjectSideFileEntry* entry) {
  const auto p = pieces(value);
  if (p.size() != 4 || !isSuffix(p[0]) || p[2] != "crc32c" || p[3].size() != 8) return false;
  if (p[1].empty() || p[1].size() > 18 ||
      !std::all_of(p[1].begin(), p[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  uint64_t size = 0;
  if (std::from_chars(p[1].data(), p[1].data() + p[1].size(), size).ec != std::errc()) return false;
  uint32_t crc = 0;
  const auto res = std::from_chars(p[3].data(), p[3].data() + p[3].size(), crc, 16);
  if (res.ec != std::errc() || res.ptr != p[3].data() + p[3].size()) return false;
  entry->suffix = p[0];
  entry->size = size;
  entry->crc32c = crc;
  return true;
}

std::string shortened(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }

std::string headerText(const _DCMDataStruct& r, int noise) {
  std::string s;
  s += "PatientName:" + oneLine(r.patientName) + "\n";
  s += "SerieDescription:" + oneLine(r.serieDescription) + "\n";
  s += "SerieUID:" + oneLine(r.serieUID) + "\n";
  s += "Dim:" + std::to_string(r.width) + " " + std::to_string(r.height) + " " + std::to_string(r.depth) + "\n";
  s += "Space:" + real(r.dx) + " " + real(r.dy) + " " + real(r.dz) + "\n";
  s += "Intercept:" + real(r.intercept) + "\n";
  s += "Slope:" + real(r.slope) + "\n";
  s += "BitsAllocated:" + std::to_string(r.bitsAllocated) + "\n";
  s += "BitsStored:" + std::to_string(r.bitsStored) + "\n";
  s += "HighBit:" + std::to_string(r.highBit) + "\n";
  s += "BufferLength:" + std::to_string(r.bufferLength) + "\n";
  s += "DataType:" + std::to_string(static_cast<int>(r.dataType)) + "\n";
  s += "NoiseThreshold:" + std::to_string(noise) + "\n";
  return s;
}

bool fileStat(const std::string& name, struct stat* st, std::string* error) {
  if (::stat(name.c_str(), st) != 0) {
    if (error) *error = name + ": the file cannot be opened (" + systemError() + ").";
    return false;
  }
  if (!S_ISREG(st->st_mode)) {
    if (error) *error = name + ": not a regular file.";
    return false;
  }
  return true;
}

bool fileSize(const std::string& name, uint64_t* size, std::string* error) {
  struct stat st;
  if (!fileStat(name, &st, error)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string folderOf(const std::string& fileName) {
  const std::string dir = std::filesystem::path(fileName).parent_path().string();
  return dir.empty() ? std::string(".") : dir;
}

// Makes the folder's entries (new names, renames) durable. Folders that
// cannot be synced on this file system (EINVAL) are not an error.
bool syncFolder(const std::string& fileName, std::string* why) {
  const std::string dir = folderOf(fileName);
  const int fd = io().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == EACCES) return true;  // a folder that may be written but not listed
    if (why) *why = systemError();
    return false;
  }
  bool ok = io().fsync(fd) == 0 || errno == EINVAL;
  if (!ok && why) *why = systemError();
  io().close(fd);
  return ok;
}

// Writes all `length` bytes at the file's offset, through short writes and
// interruptions. False with errno set on failure.
bool writeRun(int fd, const uint8_t* data, std::size_t length) {
  while (length > 0) {
    const long n = io().write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Blocks of this size that hold only zero bytes are left as holes in the
// tag file (a common file-system block; a multiple of four, so that every
// block starts at channel 0 of a voxel).
constexpr std::size_t kHoleBlock = 4096;
const uint8_t kZeroBlock[kHoleBlock] = {};

bool allZero(const uint8_t* data, std::size_t length) { return std::memcmp(data, kZeroBlock, length) == 0; }

// Writes `length` bytes of tag quadruples to a new, empty file, their
// channel-0 measurement and sphere marks as TAG_NONE (a project holds no
// marks; the record keeps them). Blocks that hold only zeros then (a volume
// without tags is all zeros) are skipped by moving the file offset: a sparse
// file that reads back the same and takes the disk space and the time of
// the tags it holds only. The checksum of the bytes the file holds goes to
// `crc`. False with errno set on failure.
bool writeTags(int fd, const uint8_t* data, uint64_t length, uint32_t* crc) {
  std::vector<uint8_t> scratch(static_cast<std::size_t>(std::min<uint64_t>(length, kChunk)));
  std::vector<uint8_t> zero;  // per block of the chunk: nothing to write
  const uint64_t total = length;
  bool endsInHole = false;
  while (length > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(length, kChunk));
    const std::size_t blocks = (chunk + kHoleBlock - 1) / kHoleBlock;
    zero.assign(blocks, 0);
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = b * kHoleBlock, n = std::min(kHoleBlock, chunk - at);
      if (allZero(data + at, n)) {
        zero[b] = 1;
        continue;
      }
      uint8_t* out = scratch.data() + at;
      std::copy(data + at, data + at + n, out);
      for (std::size_t i = 0; i < n; i += 4)
        if (ControlVolume_isMarkTag(out[i])) out[i] = TAG_NONE;
      zero[b] = allZero(out, n) ? 1 : 0;
    }
    // Runs of blocks of one kind: data written, zeros skipped.
    for (std::size_t b = 0; b < blocks;) {
      std::size_t e = b;
      while (e < blocks && zero[e] == zero[b]) ++e;
      const std::size_t at = b * kHoleBlock, n = std::min(e * kHoleBlock, chunk) - at;
      if (zero[b]) {
        if (::lseek(fd, static_cast<off_t>(n), SEEK_CUR) < 0) return false;
        if (crc)
          for (std::size_t k = 0; k < n; k += kHoleBlock)
            *crc = Checksum_crc32c(*crc, kZeroBlock, std::min(kHoleBlock, n - k));
      } else {
        if (!writeRun(fd, scratch.data() + at, n)) return false;
        if (crc) *crc = Checksum_crc32c(*crc, scratch.data() + at, n);
      }
      endsInHole = zero[b] != 0;
      b = e;
    }
    data += chunk;
    length -= chunk;
  }
  // A hole at the end gives the file no length of its own.
  if (endsInHole) {
    while (::ftruncate(fd, static_cast<off_t>(total)) != 0)
      if (errno != EINTR) return false;
  }
  return true;
}

// Writes `length` bytes to an open file (tag quadruples as writeTags with
// `withoutMarks`); the checksum of what was written goes to `crc` when
// given. False with errno set on failure.
bool writeAll(int fd, const uint8_t* data, uint64_t length, uint32_t* crc, bool withoutMarks = false) {
  if (withoutMarks) return writeTags(fd, data, length, crc);
  while (length > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(length, kChunk));
    if (!writeRun(fd, data, chunk)) return false;
    if (crc) *crc = Checksum_crc32c(*crc, data, chunk);
    data += chunk;
    length -= chunk;
  }
  return true;
}

// Reads `length` bytes from the start of a file into `data` (or, when
// `data` is null, through a small buffer) and checksums them. False with a
// message when the file cannot be opened or holds fewer bytes. With
// `intoZeros` (`data` holds zeros only, fresh pages) the holes of a sparse
// file are not read: their pages stay untouched and cost no memory.
bool readAll(const std::string& fileName, uint8_t* data, uint64_t length, uint32_t* crc, std::string* error,
             bool intoZeros = false) {
  const int fd = io().open(fileName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = fileName + ": the file cannot be opened (" + systemError() + ").";
    return false;
  }
  std::vector<uint8_t> scratch(data ? 0 : std::min<uint64_t>(length, kChunk));
  uint64_t done = 0;
  std::string why;
  struct stat st;
  bool skipHoles = intoZeros && data && ::fstat(fd, &st) == 0 && uint64_t(st.st_size) >= length;
  uint64_t dataEnd = 0;  // end of the data run being read (skipping holes)
  while (done < length) {
    if (skipHoles && done >= dataEnd) {
      off_t start = ::lseek(fd, static_cast<off_t>(done), SEEK_DATA);
      if (start < 0 && errno == ENXIO) start = static_cast<off_t>(length);  // a hole to the end
      const off_t hole = start >= 0 && uint64_t(start) < length ? ::lseek(fd, start, SEEK_HOLE) : start;
      if (start < 0 || hole < 0 || ::lseek(fd, start, SEEK_SET) < 0) {
        // No hole information: read everything from here.
        skipHoles = false;
        if (::lseek(fd, static_cast<off_t>(done), SEEK_SET) < 0) break;
        continue;
      }
      const uint64_t zerosEnd = std::min<uint64_t>(uint64_t(start), length);
      if (crc)
        for (uint64_t k = done; k < zerosEnd; k += kHoleBlock)
          *crc =
              Checksum_crc32c(*crc, kZeroBlock, static_cast<std::size_t>(std::min<uint64_t>(kHoleBlock, zerosEnd - k)));
      done = zerosEnd;
      dataEnd = std::min<uint64_t>(uint64_t(hole), length);
      continue;
    }
    uint64_t limit = length - done;
    if (skipHoles) limit = std::min<uint64_t>(limit, dataEnd - done);
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(limit, kChunk));
    uint8_t* into = data ? data + done : scratch.data();
    const long n = io().read(fd, into, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = " (" + systemError() + ")";
    if (n <= 0) break;
    if (crc) *crc = Checksum_crc32c(*crc, into, static_cast<std::size_t>(n));
    done += static_cast<uint64_t>(n);
  }
  io().close(fd);
  if (done != length) {
    if (error)
      *error = fileName + ": the file holds " + std::to_string(done) + " bytes, fewer than the " +
               std::to_string(length) + " expected" + why + ".";
    return false;
  }
  return true;
}

// While a save runs, a file-size limit makes write() fail with EFBIG instead
// of ending the process with SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved = ::sigaction(SIGXFSZ, &ignore, &previous) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (saved) ::sigaction(SIGXFSZ, &previous, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous;
  bool saved = false;
};

// A name beside `fileName` that no file has yet: fileName.tmp-<pid>-<tag>.
// The file is created (exclusively) and its descriptor returned; -1 with
// errno set on failure.
int createTemporary(const std::string& fileName, std::string* temporary) {
  static uint32_t counter = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint32_t tag = static_cast<uint32_t>(now) * 2654435761u + ++counter;
    *temporary = fileName + ".tmp-" + std::to_string(static_cast<long>(::getpid())) + "-" + hex8(tag);
    const int fd = io().open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes `length` bytes to a new temporary beside `fileName`, syncs and
// closes it. The temporary's name goes to `temporary` as soon as it exists
// (so that a failure can remove it).
bool writeTemporary(const std::string& fileName, const uint8_t* data, uint64_t length, std::string* temporary,
                    uint32_t* crc, std::string* error, bool withoutMarks = false) {
  temporary->clear();
  std::string name;
  const int fd = createTemporary(fileName, &name);
  if (fd < 0) {
    if (error) *error = fileName + ": the file cannot be created (" + systemError() + ").";
    return false;
  }
  *temporary = name;
  bool ok = (length == 0 || data != nullptr) && writeAll(fd, data, length, crc, withoutMarks);
  int code = ok ? 0 : errno;
  if (ok && io().fsync(fd) != 0) {
    ok = false;
    code = errno;
  }
  if (io().close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok && error) *error = fileName + ": the file could not be written completely (" + writeFailure(code) + ").";
  return ok;
}

// A file that a killed save may have left: base.<suffix>.tmp-<pid>[-<tag>]
// or base.<suffix>.bak-<pid> (the backups of earlier versions).
struct Leftover {
  std::string path;
  std::string suffix;
  bool backup = false;
  bool running = false;  // its process still runs (another save in progress)
  long pid = 0;
  int64_t modified = 0;
};

bool processRunning(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Parses the part of a file name after "base.": "<suffix>.tmp-<pid>[-<tag>]".
bool parseLeftover(const std::string& rest, Leftover* out) {
  for (const char* kind : {".tmp-", ".bak-"}) {
    const std::size_t at = rest.find(kind);
    if (at == std::string::npos) continue;
    const std::string suffix = rest.substr(0, at);
    if (!isSuffix(suffix)) return false;
    std::size_t i = at + 5;
    const std::size_t digits = i;
    long pid = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && i - digits < 9) pid = pid * 10 + (rest[i++] - '0');
    if (i == digits) return false;
    if (i < rest.size()) {
      if (rest[i] != '-' || i + 1 == rest.size()) return false;
      for (std::size_t k = i + 1; k < rest.size(); ++k)
        if (!std::isxdigit(static_cast<unsigned char>(rest[k]))) return false;
    }
    out->suffix = suffix;
    out->backup = kind[1] == 'b';
    out->pid = pid;
    return true;
  }
  return false;
}

std::vector<Leftover> findLeftovers(const std::string& base) {
  std::vector<Leftover> out;
  const std::filesystem::path basePath(base);
  const std::string stem = basePath.filename().string();
  const std::string parent = basePath.parent_path().string();
  if (stem.empty()) return out;
  std::error_code ec;
  std::filesystem::directory_iterator it(parent.empty() ? std::filesystem::path(".") : basePath.parent_path(), ec);
  if (ec) return out;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.') continue;
    Leftover l;
    if (!parseLeftover(name.substr(stem.size() + 1), &l)) continue;
    l.path = parent.empty() ? name : parent + "/" + name;
    struct stat st;
    if (::lstat(l.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    l.running = processRunning(l.pid);
    l.modified = static_cast<int64_t>(st.st_mtime);
    out.push_back(l);
  }
  // Newest first: the most recent save is the likeliest match.
  std::sort(out.begin(), out.end(), [](const Leftover& a, const Leftover& b) {
    if (a.backup != b.backup) return !a.backup;
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.path < b.path;
  });
  return out;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Removes what killed saves left beside base's files. With a verified
// side-file list everything left is stale; after a header of an earlier
// version only temporaries are, and backups that are the same file as the
// one in place (a backup holding other data may be the only copy of it).
void collectLeftovers(const std::string& base, bool listed, const std::vector<std::string>& keep) {
  bool removed = false;
  for (const Leftover& l : findLeftovers(base)) {
    if (l.running || std::find(keep.begin(), keep.end(), l.path) != keep.end()) continue;
    if (!listed && l.backup && !sameFile(l.path, base + "." + l.suffix)) continue;
    removed = io().unlink(l.path.c_str()) == 0 || removed;
  }
  if (removed) syncFolder(base, nullptr);
}

// The side files of a record, in the order they are written.
struct SideData {
  std::string suffix;
  const uint8_t* data;
  uint64_t size;
  bool withoutMarks = false;  // tag quadruples written without their marks
};

std::vector<SideData> sideFilesOf(const _DCMDataStruct& record) {
  std::vector<SideData> sides;
  sides.push_back({"raw", record.buffer.data(), static_cast<uint64_t>(record.bufferLength)});
  const uint64_t ctrSize = Project_controlFileSize(record);
  if (ctrSize) sides.push_back({"ctr", record.controlVolume.data(), ctrSize, true});
  return sides;
}

const ProjectSideFileEntry* listedEntry(const ProjectHeader& keys, const std::string& suffix) {
  for (const ProjectSideFileEntry& e : keys.sideFiles)
    if (e.suffix == suffix) return &e;
  return nullptr;
}

}  // namespace

bool writeRawData(const char* data, uint64_t length, const std::string& fileName, std::string* error) {
  const int fd = io().open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = fileName + ": the file cannot be created (" + systemError() + ").";
    return false;
  }
  FileSizeSignalIgnored quiet;
  bool ok = (length == 0 || data != nullptr) && writeAll(fd, reinterpret_cast<const uint8_t*>(data), length, nullptr);
  int code = ok ? 0 : errno;
  if (ok && io().fsync(fd) != 0) {
    ok = false;
    code = errno;
  }
  if (io().close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok && error) *error = fileName + ": the file could not be written completely (" + writeFailure(code) + ").";
  return ok;
}

bool readRawData(char* data, uint64_t length, const std::string& fileName, std::string* error) {
  return readAll(fileName, reinterpret_cast<uint8_t*>(data), length, nullptr, error);
}

bool writeTextData(const _DCMDataStruct* record, int noiseThreshold, const std::string& fileName, std::string* error) {
  if (!record) {
    if (error) *error = fileName + ": no volume to write.";
    return false;
  }
  const std::string text = headerText(*record, noiseThreshold);
  return writeRawData(text.data(), text.size(), fileName, error);
}

bool readTextData(_DCMDataStruct* record, const std::string& fileName, ProjectHeader* header, std::string* error) {
  uint64_t size = 0;
  if (!record || !fileSize(fileName, &size, error)) return false;
  if (size > kMaxHeaderBytes) {
    if (error) *error = fileName + ": the file is too large to be a project header.";
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    if (error) *error = fileName + ": the file cannot be opened (" + systemError() + ").";
    return false;
  }
  ProjectHeader keys;
  if (header) keys = *header;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 1);
    if (key == "PatientName") {
      record->patientName = value;
    } else if (key == "SerieDescription") {
      record->serieDescription = value;
    } else if (key == "SerieUID") {
      record->serieUID = value;
    } else if (key == "Dim") {
      const auto p = pieces(value);
      record->width = toInt32(parseInteger(piece(p, 0)));
      record->height = toInt32(parseInteger(piece(p, 1)));
      record->depth = toInt32(parseInteger(piece(p, 2)));
      keys.hasDim = true;
    } else if (key == "Space") {
      const auto p = pieces(value);
      record->dx = parseReal(piece(p, 0));
      record->dy = parseReal(piece(p, 1));
      record->dz = parseReal(piece(p, 2));
    } else if (key == "Intercept") {
      record->intercept = parseReal(piece(pieces(value), 0));
    } else if (key == "Slope") {
      record->slope = parseReal(piece(pieces(value), 0));
    } else if (key == "BitsAllocated") {
      record->bitsAllocated = static_cast<uint16_t>(parseInteger(piece(pieces(value), 0)));
    } else if (key == "BitsStored") {
      record->bitsStored = static_cast<uint16_t>(parseInteger(piece(pieces(value), 0)));
    } else if (key == "HighBit") {
      record->highBit = static_cast<uint16_t>(parseInteger(piece(pieces(value), 0)));
    } else if (key == "BufferLength") {
      record->bufferLength = parseInteger(piece(pieces(value), 0));
      keys.hasBufferLength = true;
    } else if (key == "DataType") {
      const int v = static_cast<int>(std::clamp<int64_t>(parseInteger(piece(pieces(value), 0)), -1, 1000));
      DataType type = DATA_UNKNOWN;
      // An unknown value is kept out of the enumeration; the check refuses it.
      const bool known = DataType_fromInt(v, &type) && type != DATA_UNKNOWN;
      record->dataType = known ? type : DATA_UNKNOWN;
      keys.hasDataType = known;
    } else if (key == "NoiseThreshold") {
      keys.noiseThreshold = toInt32(parseInteger(piece(pieces(value), 0)));
    } else if (key == "SideFile") {
      ProjectSideFileEntry entry;
      if (!parseSideFile(value, &entry)) {
        if (keys.sideFileError.empty())
          keys.sideFileError = "the side-file line \"" + shortened(value) + "\" cannot be read.";
        continue;
      }
      auto same = std::find_if(keys.sideFiles.begin(), keys.sideFiles.end(),
                               [&](const ProjectSideFileEntry& e) { return e.suffix == entry.suffix; });
      if (same != keys.sideFiles.end())
        *same = entry;
      else if (keys.sideFiles.size() < kMaxSideFiles)
        keys.sideFiles.push_back(entry);
      else if (keys.sideFileError.empty())
        keys.sideFileError = "the header lists more than " + std::to_string(kMaxSideFiles) + " side files.";
    }
  }
  if (header) *header = keys;
  return true;
}

bool Project_checkHeader(const _DCMDataStruct& h, const ProjectHeader& keys, const std::string& fileName,
                         std::string* error, uint64_t memoryBudget) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = fileName + ": " + why;
    return false;
  };
  if (!keys.hasDim || !keys.hasBufferLength)
    return refuse("the header is incomplete (it needs \"Dim\", \"BufferLength\" and \"DataType\").");
  if (!keys.hasDataType) return refuse("\"DataType\" is missing or not a known data type.");
  if (h.width < 1 || h.height < 1 || h.depth < 1 || h.width > kMaxDimension || h.height > kMaxDimension ||
      h.depth > kMaxDimension)
    return refuse("the dimensions " + std::to_string(h.width) + " x " + std::to_string(h.height) + " x " +
                  std::to_string(h.depth) + " are outside 1 to " + std::to_string(kMaxDimension) + ".");
  const uint64_t es = DataType_elementSize(h.dataType);
  const uint64_t voxels =
      static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) * static_cast<uint64_t>(h.depth);
  if (h.bufferLength < 0 || voxels * es != static_cast<uint64_t>(h.bufferLength))
    return refuse("\"BufferLength\" " + std::to_string(h.bufferLength) + " disagrees with \"Dim\" and \"DataType\" (" +
                  std::to_string(voxels * es) + " bytes).");
  for (float d : {h.dx, h.dy, h.dz})
    if (!(d >= Project_kMinSpacing && d <= Project_kMaxSpacing))  // also false for NaN
      return refuse("the voxel spacing " + real(h.dx) + " x " + real(h.dy) + " x " + real(h.dz) + " mm is outside " +
                    real(Project_kMinSpacing) + " to " + real(Project_kMaxSpacing) + " mm.");
  if (!keys.sideFileError.empty()) return refuse(keys.sideFileError);
  if (!keys.sideFiles.empty()) {
    const uint64_t ctrSize = Project_controlFileSize(h);
    for (const ProjectSideFileEntry& e : keys.sideFiles) {
      if (e.suffix == "dat") return refuse("the header lists itself as a side file.");
      if (e.suffix == "ctr" && !ctrSize)
        return refuse("the header lists a .ctr file, which a project of " + std::string(DataType_name(h.dataType)) +
                      " samples does not have.");
    }
    for (const SideData& side :
         {SideData{"raw", nullptr, static_cast<uint64_t>(h.bufferLength)}, SideData{"ctr", nullptr, ctrSize}}) {
      if (!side.size) continue;
      const ProjectSideFileEntry* e = listedEntry(keys, side.suffix);
      if (!e) return refuse("the header does not list the ." + side.suffix + " file among its side files.");
      if (e->size != side.size)
        return refuse("the header lists the ." + side.suffix + " file with " + std::to_string(e->size) +
                      " bytes, but its volume needs " + std::to_string(side.size) + ".");
    }
  }
  const uint64_t budget = memoryBudget ? memoryBudget : Import::defaultMemoryBudget();
  if (voxels * es + 4 * voxels > budget) return refuse("the volume is larger than the memory available.");
  return true;
}

uint64_t Project_controlFileSize(const _DCMDataStruct& r) {
  if (r.dataType != DATA_8BIT && r.dataType != DATA_16BIT) return 0;
  return static_cast<uint64_t>(DCMData_controlVolumeSize(r));
}

std::string Project_displayWarning(const _DCMDataStruct& record, const std::string& datPath) {
  if (DataType_isDisplayable(record.dataType)) return std::string();
  const char* what = record.dataType == DATA_32BIT    ? "32-bit integer"
                     : record.dataType == DATA_DOUBLE ? "64-bit floating-point"
                                                      : "floating-point";
  return "The project " + datPath + " holds " + what + " samples. It was opened but cannot be displayed.";
}

bool Project_isExplorationSuffix(const std::string& suffix) {
  return suffix == Project_kMeasurementSuffix || suffix == Project_kTransferFunctionSuffix ||
         suffix == Project_kValuesSuffix;
}

bool Project_mapWideSamples(_DCMDataStruct* record) {
  if (!record) return false;
  const bool mapped = (record->dataType == DATA_FLOAT && Samples_mapRecord(*record, SAMPLE_F32)) ||
                      (record->dataType == DATA_DOUBLE && Samples_mapRecord(*record, SAMPLE_F64));
  if (mapped) DCMData_allocateControlVolume(*record);
  return mapped;
}

bool Project_writeFileSafely(const std::string& path, const std::string& data, std::string* error) {
  FileSizeSignalIgnored quiet;
  std::string temporary;
  if (!writeTemporary(path, reinterpret_cast<const uint8_t*>(data.data()), data.size(), &temporary, nullptr, error)) {
    if (!temporary.empty()) io().unlink(temporary.c_str());
    return false;
  }
  if (io().rename(temporary.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": the file cannot be replaced (" + systemError() + ").";
    io().unlink(temporary.c_str());
    return false;
  }
  syncFolder(path, nullptr);
  return true;
}

bool Project_readSmallFile(const std::string& path, uint64_t maxBytes, std::string* data, std::string* error) {
  uint64_t size = 0;
  if (!fileSize(path, &size, error)) return false;
  if (size > maxBytes) {
    if (error) *error = path + ": the file is too large (" + std::to_string(size) + " bytes).";
    return false;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!readAll(path, reinterpret_cast<uint8_t*>(text.data()), size, nullptr, error)) return false;
  *data = std::move(text);
  return true;
}

std::vector<std::string> Project_leftovers(const std::string& base) {
  std::vector<std::string> out;
  for (const Leftover& l : findLeftovers(base))
    if (!l.running) out.push_back(l.path);
  return out;
}

bool Project_read(const std::string& base, _DCMDataStruct* record, int* noiseThreshold, std::string* error,
                  uint64_t memoryBudget, std::vector<ProjectExtraFile>* extras, std::vector<std::string>* extraErrors) {
  if (!record) return false;
  const std::string dat = base + ".dat";
  _DCMDataStruct h;
  ProjectHeader keys;
  if (!readTextData(&h, dat, &keys, error)) return false;
  if (!Project_checkHeader(h, keys, dat, error, memoryBudget)) return false;
  const bool listed = !keys.sideFiles.empty();

  // Every side file to find: the two the volume needs, then any other the
  // header lists (checked, not kept).
  struct Wanted {
    std::string suffix;
    uint64_t size;
    const ProjectSideFileEntry* entry;
    std::vector<std::string> candidates;  // files of the right size, the one in place first
    std::string error;                    // why the first candidate did not do
    std::string found;
    bool optional = false;  // the volume opens without it
    std::string data;       // what it holds (optional files only)
  };
  std::vector<Wanted> wanted;
  wanted.push_back({"raw", static_cast<uint64_t>(h.bufferLength), listedEntry(keys, "raw"), {}, {}, {}, false, {}});
  const uint64_t ctrSize = Project_controlFileSize(h);
  if (ctrSize) wanted.push_back({"ctr", ctrSize, listedEntry(keys, "ctr"), {}, {}, {}, false, {}});
  for (const ProjectSideFileEntry& e : keys.sideFiles)
    if (e.suffix != "raw" && e.suffix != "ctr")
      wanted.push_back({e.suffix, e.size, &e, {}, {}, {}, Project_isExplorationSuffix(e.suffix), {}});
  std::vector<std::string> optionalErrors;
  auto dropOptional = [&](Wanted& w, const std::string& why) {
    optionalErrors.push_back(why);
    w.candidates.clear();
    w.found.clear();
  };

  const std::vector<Leftover> leftovers = findLeftovers(base);
  auto refuse = [&](const std::string& why) {
    if (error) {
      *error = why;
      std::string names;
      for (const Leftover& l : leftovers)
        if (!l.running) names += (names.empty() ? "" : ", ") + std::filesystem::path(l.path).filename().string();
      if (!names.empty()) *error += " Files left by an interrupted save are kept beside it: " + names + ".";
    }
    return false;
  };
  // Sizes first: nothing is allocated for a project whose files cannot fit it.
  for (Wanted& w : wanted) {
    // The file in place, then (with a side-file list) what killed saves left.
    if (w.optional && w.size > Project_kMaxExtraBytes) {
      dropOptional(w, base + "." + w.suffix + ": the header lists it with " + std::to_string(w.size) +
                          " bytes, more than such a file may hold.");
      continue;
    }
    std::vector<std::string> names{base + "." + w.suffix};
    if (listed)
      for (const Leftover& l : leftovers)
        if (l.suffix == w.suffix) names.push_back(l.path);
    for (const std::string& name : names) {
      std::string why;
      uint64_t size = 0;
      if (fileSize(name, &size, &why) && size != w.size)
        why = name + ": the file holds " + std::to_string(size) + " bytes; the header asks for " +
              std::to_string(w.size) + ".";
      if (why.empty())
        w.candidates.push_back(name);
      else if (w.error.empty())
        w.error = why;
    }
    if (w.candidates.empty()) {
      if (!w.optional) return refuse(w.error);
      dropOptional(w, w.error);
    }
  }

  LargeBytes buffer, control;
  LargeBuffer_allocate(buffer, static_cast<std::size_t>(h.bufferLength));
  LargeBuffer_allocate(control, static_cast<std::size_t>(ctrSize));
  for (Wanted& w : wanted) {
    if (w.candidates.empty()) continue;  // an optional file already dropped
    if (w.optional) w.data.assign(static_cast<std::size_t>(w.size), '\0');
    uint8_t* into = w.suffix == "raw"   ? buffer.data()
                    : w.suffix == "ctr" ? control.data()
                    : w.optional        ? reinterpret_cast<uint8_t*>(w.data.data())
                                        : nullptr;
    for (const std::string& candidate : w.candidates) {
      std::string why;
      uint32_t crc = 0;
      // The tag array is fresh zeros for the first file tried only.
      const bool intoZeros = w.suffix == "ctr" && &candidate == &w.candidates.front();
      bool match = readAll(candidate, into, w.size, &crc, &why, intoZeros);
      if (match && w.entry && crc != w.entry->crc32c) {
        why = candidate +
              ": the file does not hold the data its header records (its checksum differs); it was changed or "
              "damaged after the project was saved.";
        match = false;
      }
      if (match) {
        w.found = candidate;
        break;
      }
      // The file in place is the one to name, unless it was missing or of another size.
      if (w.error.empty()) w.error = why;
    }
    if (w.found.empty()) {
      if (!w.optional) return refuse(w.error);
      dropOptional(w, w.error);
    }
  }

  record->patientName = h.patientName;
  record->serieDescription = h.serieDescription;
  record->serieUID = h.serieUID;
  record->width = h.width;
  record->height = h.height;
  record->depth = h.depth;
  record->dx = h.dx;
  record->dy = h.dy;
  record->dz = h.dz;
  record->intercept = h.intercept;
  record->slope = h.slope;
  record->bitsAllocated = h.bitsAllocated;
  record->bitsStored = h.bitsStored;
  record->highBit = h.highBit;
  record->bufferLength = h.bufferLength;
  record->dataType = h.dataType;
  record->buffer.swap(buffer);
  record->controlVolume.swap(control);
  record->histogram.clear();
  record->histogram.shrink_to_fit();
  if (noiseThreshold) *noiseThreshold = keys.noiseThreshold;
  if (extras) {
    extras->clear();
    for (Wanted& w : wanted)
      if (w.optional && !w.found.empty()) extras->push_back({w.suffix, std::move(w.data)});
  }
  if (extraErrors) *extraErrors = optionalErrors;

  // Finish what a killed save had committed: side files still under their
  // temporary names go into place (where the folder cannot be written they
  // are simply read from there again next time), then the rest is removed.
  std::vector<std::string> keep;
  bool moved = false;
  for (const Wanted& w : wanted) {
    const std::string name = base + "." + w.suffix;
    if (w.found.empty() || w.found == name) continue;
    // A save still running puts its own files in place.
    const bool running = std::any_of(leftovers.begin(), leftovers.end(),
                                     [&](const Leftover& l) { return l.path == w.found && l.running; });
    if (!running && io().rename(w.found.c_str(), name.c_str()) == 0)
      moved = true;
    else
      keep.push_back(w.found);
  }
  if (moved) syncFolder(base, nullptr);
  collectLeftovers(base, listed, keep);
  return true;
}

bool Project_write(const std::string& base, const _DCMDataStruct& record, int noiseThreshold, std::string* error,
                   bool* committed, const std::vector<ProjectExtraFile>* extras) {
  if (committed) *committed = false;
  const uint64_t ctrSize = Project_controlFileSize(record);
  if (record.bufferLength < 0 || static_cast<uint64_t>(record.bufferLength) > record.buffer.size() ||
      record.controlVolume.size() < ctrSize) {
    if (error) *error = base + ": the volume in memory is incomplete; nothing was written.";
    return false;
  }
  // What cannot be opened again is not written.
  ProjectHeader all;
  all.hasDim = all.hasBufferLength = true;
  all.hasDataType = record.dataType != DATA_UNKNOWN;
  std::string why;
  if (!Project_checkHeader(record, all, base, &why, std::numeric_limits<uint64_t>::max())) {
    if (error) *error = why + " The project was not written.";
    return false;
  }
  std::vector<SideData> sides = sideFilesOf(record);
  std::vector<std::string> names{base + ".dat", base + ".raw", base + ".ctr"};
  if (extras)
    for (const ProjectExtraFile& extra : *extras) {
      const bool known =
          std::any_of(sides.begin(), sides.end(), [&](const SideData& s) { return s.suffix == extra.suffix; });
      if (!isSuffix(extra.suffix) || extra.suffix == "dat" || extra.suffix == "raw" || extra.suffix == "ctr" || known ||
          extra.data.size() > Project_kMaxExtraBytes || sides.size() >= kMaxSideFiles) {
        if (error)
          *error = base + "." + extra.suffix + ": this side file cannot be written; the project was not written.";
        return false;
      }
      sides.push_back({extra.suffix, reinterpret_cast<const uint8_t*>(extra.data.data()), extra.data.size()});
      names.push_back(base + "." + extra.suffix);
    }
  const std::string dat = base + ".dat";
  // A name taken by something other than a file would stop the renames.
  for (const std::string& name : names) {
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (error) *error = name + ": the file cannot be replaced (a folder has its name).";
      return false;
    }
  }

  FileSizeSignalIgnored quiet;
  std::vector<std::string> temporaries;
  auto fail = [&](const std::string& message) {
    for (const std::string& t : temporaries) io().unlink(t.c_str());
    if (error) *error = message;
    return false;
  };
  std::string header = headerText(record, noiseThreshold);
  std::string message;
  for (const SideData& side : sides) {
    std::string temporary;
    uint32_t crc = 0;
    const bool ok =
        writeTemporary(base + "." + side.suffix, side.data, side.size, &temporary, &crc, &message, side.withoutMarks);
    if (!temporary.empty()) temporaries.push_back(temporary);
    if (!ok) return fail(message);
    header += "SideFile:" + side.suffix + " " + std::to_string(side.size) + " crc32c " + hex8(crc) + "\n";
  }
  std::string headerTemporary;
  const bool headerWritten = writeTemporary(dat, reinterpret_cast<const uint8_t*>(header.data()), header.size(),
                                            &headerTemporary, nullptr, &message);
  if (!headerTemporary.empty()) temporaries.push_back(headerTemporary);
  if (!headerWritten) return fail(message);
  if (!syncFolder(dat, &why)) return fail(dat + ": the folder cannot be synced (" + why + ").");

  // The commit: from here on the project is the new one.
  if (io().rename(headerTemporary.c_str(), dat.c_str()) != 0)
    return fail(dat + ": the file cannot be replaced (" + systemError() + ").");
  temporaries.pop_back();
  if (committed) *committed = true;
  syncFolder(dat, nullptr);
  std::string unplaced;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const std::string name = base + "." + sides[i].suffix;
    if (io().rename(temporaries[i].c_str(), name.c_str()) == 0) continue;
    if (unplaced.empty())
      unplaced = name + ": the file cannot be replaced (" + systemError() + "). The project was saved; its new data " +
                 "is kept in " + temporaries[i];
    else
      unplaced += " and " + temporaries[i];
  }
  if (!unplaced.empty()) {
    // The temporaries hold the project now: they stay until an open moves them.
    syncFolder(dat, nullptr);
    if (error) *error = unplaced + ", moved into place when the project is next opened.";
    return false;
  }
  syncFolder(dat, nullptr);
  collectLeftovers(base, true, {});
  return true;
}
