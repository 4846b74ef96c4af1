#include "project/ProjectFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/Import.h"
#include "data/LargeBuffer.h"

namespace {

constexpr uint64_t kMaxHeaderBytes = 1 << 20;
constexpr int kMaxDimension = 4096;

std::string systemError() { return std::strerror(errno); }

std::string real(float v) {
  char text[64];
  auto res = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::general, 6);
  return std::string(text, res.ptr);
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

float parseReal(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  double v = 0;
  auto res = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (res.ec != std::errc() || !std::isfinite(v)) return 0.0f;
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

bool writeAll(int fd, const char* data, uint64_t length) {
  while (length > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(length, 1 << 26));
    const ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

bool syncDirectory(const std::string& fileName) {
  std::string dir = std::filesystem::path(fileName).parent_path().string();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  ::fsync(fd);
  ::close(fd);
  return true;
}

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

bool fileSize(const std::string& name, uint64_t* size, std::string* error) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    if (error) *error = name + ": the file cannot be opened (" + systemError() + ").";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = name + ": not a regular file.";
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string temporaryName(const std::string& fileName) {
  return fileName + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
}

}  // namespace

bool writeRawData(const char* data, uint64_t length, const std::string& fileName, std::string* error) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = fileName + ": the file cannot be created (" + systemError() + ").";
    return false;
  }
  bool ok = (length == 0 || data != nullptr) && writeAll(fd, data, length);
  std::string why = ok ? std::string() : systemError();
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    why = systemError();
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = systemError();
  }
  if (!ok && error) *error = fileName + ": the file could not be written completely (" + why + ").";
  return ok;
}

bool readRawData(char* data, uint64_t length, const std::string& fileName, std::string* error) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = fileName + ": the file cannot be opened (" + systemError() + ").";
    return false;
  }
  uint64_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, data + done, static_cast<std::size_t>(std::min<uint64_t>(length - done, 1 << 26)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  ::close(fd);
  if (done != length) {
    if (error)
      *error = fileName + ": the file holds " + std::to_string(done) + " bytes, fewer than the " +
               std::to_string(length) + " expected.";
    return false;
  }
  return true;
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

bool Project_read(const std::string& base, _DCMDataStruct* record, int* noiseThreshold, std::string* error,
                  uint64_t memoryBudget) {
  if (!record) return false;
  const std::string dat = base + ".dat", raw = base + ".raw", ctr = base + ".ctr";
  _DCMDataStruct h;
  ProjectHeader keys;
  if (!readTextData(&h, dat, &keys, error)) return false;
  if (!Project_checkHeader(h, keys, dat, error, memoryBudget)) return false;
  const uint64_t rawSize = static_cast<uint64_t>(h.bufferLength);
  const uint64_t ctrSize = Project_controlFileSize(h);
  uint64_t size = 0;
  if (!fileSize(raw, &size, error)) return false;
  if (size != rawSize) {
    if (error)
      *error = raw + ": the file holds " + std::to_string(size) + " bytes; the header asks for " +
               std::to_string(rawSize) + ".";
    return false;
  }
  if (ctrSize) {
    if (!fileSize(ctr, &size, error)) return false;
    if (size != ctrSize) {
      if (error)
        *error = ctr + ": the file holds " + std::to_string(size) + " bytes; the header asks for " +
                 std::to_string(ctrSize) + ".";
      return false;
    }
  }
  LargeBytes buffer, control;
  LargeBuffer_allocate(buffer, rawSize);
  LargeBuffer_allocate(control, ctrSize);
  if (!readRawData(reinterpret_cast<char*>(buffer.data()), rawSize, raw, error)) return false;
  if (ctrSize && !readRawData(reinterpret_cast<char*>(control.data()), ctrSize, ctr, error)) return false;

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
  return true;
}

bool Project_write(const std::string& base, const _DCMDataStruct& record, int noiseThreshold, std::string* error) {
  const uint64_t ctrSize = Project_controlFileSize(record);
  if (record.bufferLength < 0 || static_cast<uint64_t>(record.bufferLength) > record.buffer.size() ||
      record.controlVolume.size() < ctrSize) {
    if (error) *error = base + ": the volume in memory is incomplete; nothing was written.";
    return false;
  }
  struct Target {
    std::string name, temporary, backup;
    bool movedAside = false;
  };
  std::vector<Target> targets;
  for (const char* suffix : {".raw", ".ctr", ".dat"}) {
    if (!ctrSize && std::strcmp(suffix, ".ctr") == 0) continue;
    Target t;
    t.name = base + suffix;
    t.temporary = temporaryName(t.name);
    targets.push_back(t);
  }
  auto removeTemporaries = [&]() {
    for (const Target& t : targets) ::unlink(t.temporary.c_str());
  };

  bool ok = writeRawData(reinterpret_cast<const char*>(record.buffer.data()),
                         static_cast<uint64_t>(record.bufferLength), targets[0].temporary, error);
  if (ok && ctrSize)
    ok = writeRawData(reinterpret_cast<const char*>(record.controlVolume.data()), ctrSize, targets[1].temporary, error);
  if (ok) ok = writeTextData(&record, noiseThreshold, targets.back().temporary, error);
  if (!ok) {
    removeTemporaries();
    return false;
  }
  // The files already in place are kept under backup names until every new
  // file is in place, so that a rename failing half way can put the previous
  // project back. A hard link keeps the old file under its own name as well;
  // where links are not supported the old file is moved aside.
  auto putBack = [](const Target& t) {
    if (t.backup.empty()) return true;
    if (t.movedAside) return ::rename(t.backup.c_str(), t.name.c_str()) == 0;
    return ::unlink(t.backup.c_str()) == 0;
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target& t = targets[i];
    struct stat st;
    if (::lstat(t.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    t.backup = t.name + ".bak-" + std::to_string(static_cast<long>(::getpid()));
    ::unlink(t.backup.c_str());
    if (::link(t.name.c_str(), t.backup.c_str()) == 0) continue;
    t.movedAside = true;
    if (::rename(t.name.c_str(), t.backup.c_str()) == 0) continue;
    if (error) *error = t.name + ": the previous file cannot be kept aside (" + systemError() + ").";
    t.backup.clear();
    for (std::size_t j = 0; j < i; ++j) putBack(targets[j]);
    removeTemporaries();
    return false;
  }
  std::size_t placed = 0;
  while (placed < targets.size() && ::rename(targets[placed].temporary.c_str(), targets[placed].name.c_str()) == 0)
    ++placed;
  if (placed < targets.size()) {
    const std::string why = systemError();
    bool restored = true;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const Target& t = targets[i];
      if (i < placed && !t.backup.empty())
        restored = ::rename(t.backup.c_str(), t.name.c_str()) == 0 && restored;
      else if (i < placed)
        restored = ::unlink(t.name.c_str()) == 0 && restored;
      else
        restored = putBack(t) && restored;
    }
    removeTemporaries();
    syncDirectory(targets.back().name);
    if (error) {
      *error = targets[placed].name + ": the file cannot be replaced (" + why + ").";
      if (!restored) *error += " The previous project could not be fully restored.";
    }
    return false;
  }
  for (const Target& t : targets)
    if (!t.backup.empty()) ::unlink(t.backup.c_str());
  syncDirectory(targets.back().name);
  return true;
}
