/*
 * Derives sizes and extents from a volume record, counts the sample values of 8- and 16-bit
 * volumes, and writes and reads the table of file values with its unit. The size helpers chain:
 * element size from the data type, voxel count as bufferLength divided by it, and four control
 * bytes per voxel, which allocateControlVolume uses. DCMData_writeFileValues and
 * DCMData_parseFileValues form a pair; parsing accepts what writing emits for the record's type
 * and fills its outputs only on success. DCMData_cleanUnit decides which units are written,
 * accepted and shown.
 */
#include "data/DCMDataStruct.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// Every type gives at least 1, so DCMData_voxelCount never divides by zero.
std::size_t DataType_elementSize(DataType type) {
  switch (type) {
    case DATA_8BIT:
      return 1;
    case DATA_16BIT:
      return 2;
    case DATA_32BIT:
      return 4;
    case DATA_FLOAT:
      return 4;
    case DATA_DOUBLE:
      return 8;
    case DATA_UNKNOWN:
      return 1;
  }
  return 1;
}

bool DataType_isDisplayable(DataType type) { return type == DATA_8BIT || type == DATA_16BIT; }

bool DataType_fromInt(int value, DataType* type) {
  // This relies on the enumerators running without gaps from DATA_8BIT to DATA_UNKNOWN.
  if (value < DATA_8BIT || value > DATA_UNKNOWN) return false;
  *type = static_cast<DataType>(value);
  return true;
}

const char* DataType_name(DataType type) {
  switch (type) {
    case DATA_8BIT:
      return "DATA_8BIT";
    case DATA_16BIT:
      return "DATA_16BIT";
    case DATA_32BIT:
      return "DATA_32BIT";
    case DATA_FLOAT:
      return "DATA_FLOAT";
    case DATA_DOUBLE:
      return "DATA_DOUBLE";
    case DATA_UNKNOWN:
      return "DATA_UNKNOWN";
  }
  return "DATA_UNKNOWN";
}

std::size_t DCMData_elementSize(const _DCMDataStruct& data) { return DataType_elementSize(data.dataType); }

int64_t DCMData_voxelCount(const _DCMDataStruct& data) {
  // Integer division drops a trailing partial element; for example, 10 bytes of 16-bit data count
  // as 5 voxels.
  return data.bufferLength / static_cast<int64_t>(DCMData_elementSize(data));
}

int64_t DCMData_controlVolumeSize(const _DCMDataStruct& data) { return 4 * DCMData_voxelCount(data); }

void DCMData_computeExtents(_DCMDataStruct& d) {
  // For example, 181 x 217 x 181 voxels at 1 mm give a largest extent of 217, normalized extents
  // of 0.834, 1 and 0.834, inverse extents of 1.199, 1 and 1.199, and half extents of 0.417, 0.5
  // and 0.417.
  const float ext[3] = {d.width * d.dx, d.height * d.dy, d.depth * d.dz};
  const float largest = std::max(ext[0], std::max(ext[1], ext[2]));
  for (int i = 0; i < 3; ++i) {
    // A zero or negative extent, or an all-empty volume, gives zeros instead of a division by
    // zero.
    const bool valid = largest > 0.0f && ext[i] > 0.0f;
    d.normalizedExtent[i] = valid ? ext[i] / largest : 0.0f;
    d.inverseExtent[i] = valid ? largest / ext[i] : 0.0f;
    d.halfExtent[i] = d.normalizedExtent[i] * 0.5f;
  }
  d.normalizedExtent[3] = 0.0f;
  d.inverseExtent[3] = 0.0f;
}

void DCMData_allocateControlVolume(_DCMDataStruct& data) {
  // Every tag is reset to zero, so existing control data is dropped.
  data.controlVolume.assign(static_cast<std::size_t>(DCMData_controlVolumeSize(data)), 0);
}

double DCMData_fileValue(const _DCMDataStruct& data, int sample) {
  // A negative sample, a sample past the table or an empty table gives the sample itself.
  if (sample >= 0 && static_cast<std::size_t>(sample) < data.fileValues.size()) return data.fileValues[sample];
  return sample;
}

// Every member returns to its initializer, including slope 1 and maxScalarValue -1000.
void DCMData_reset(_DCMDataStruct& data) { data = _DCMDataStruct(); }

namespace {

// Samples per block; a block of one value (most of the background of an
// image) is counted at once.
constexpr int kRun = 16;

// Compares kRun samples one 64-bit word at a time against the first sample repeated across a word.
// For example, an 8-bit value of 0x12 grows to 0x1212121212121212 after the shifts by 1, 2 and 4
// bytes. Because every lane holds the same value, byte order does not matter.
template <typename T>
bool isRun(const T* p) {
  static_assert(kRun * sizeof(T) % sizeof(uint64_t) == 0, "whole words per block");
  constexpr int words = kRun * sizeof(T) / sizeof(uint64_t);
  uint64_t w[words];
  std::memcpy(w, p, sizeof w);
  uint64_t first = p[0];
  for (std::size_t b = sizeof(T); b < sizeof(uint64_t); b *= 2) first |= first << (8 * b);
  bool same = true;
  for (int k = 0; k < words; ++k) same &= w[k] == first;
  return same;
}

// Tallies n samples into counts. Four interleaved tallies: varied samples
// would otherwise wait on the previous increment of the same counter.
template <typename T>
void countSamples(const T* p, int64_t n, std::size_t bins, uint64_t* counts) {
  // Four tallies are laid side by side, each `bins` wide, in 32-bit counters that are folded into
  // `counts` and cleared after each chunk.
  std::vector<uint32_t> tally(4 * bins);
  uint32_t* t0 = tally.data();
  uint32_t* t1 = t0 + bins;
  uint32_t* t2 = t1 + bins;
  uint32_t* t3 = t2 + bins;
  // A chunk puts at most a quarter of its samples into one 32-bit tally.
  const int64_t chunk = int64_t(1) << 32;
  for (int64_t start = 0; start < n; start += chunk) {
    const int64_t end = std::min(n, start + chunk);
    std::fill(tally.begin(), tally.end(), 0u);
    int64_t i = start;
    // Only whole blocks take this path; the remaining samples are counted one by one after the
    // loop.
    for (; i + kRun <= end; i += kRun) {
      if (isRun(p + i)) {
        // A sample of the type's range always indexes within `bins` (256 for 8-bit, 65536 for
        // 16-bit).
        t0[p[i]] += kRun;
        continue;
      }
      // kRun is a multiple of 4, so the four tallies cover the block exactly.
      for (int k = 0; k < kRun; k += 4) {
        ++t0[p[i + k]];
        ++t1[p[i + k + 1]];
        ++t2[p[i + k + 2]];
        ++t3[p[i + k + 3]];
      }
    }
    for (; i < end; ++i) ++t0[p[i]];
    for (std::size_t v = 0; v < bins; ++v) counts[v] += uint64_t(t0[v]) + t1[v] + t2[v] + t3[v];
  }
}

}  // namespace

bool DCMData_countValues(const _DCMDataStruct& data, int64_t voxels, std::vector<uint64_t>& counts) {
  // Clearing first means a false return leaves no counts behind.
  counts.clear();
  if (data.dataType != DATA_8BIT && data.dataType != DATA_16BIT) return false;
  const std::size_t bins = data.dataType == DATA_8BIT ? 256 : 65536;
  counts.assign(bins, 0);
  // Only whole samples actually held by the buffer are counted, whatever `voxels` or bufferLength
  // say.
  const int64_t stored = static_cast<int64_t>(data.buffer.size() / DataType_elementSize(data.dataType));
  // A negative `voxels` gives n = 0, so all counts are zero and the result is still true.
  const int64_t n = std::max<int64_t>(0, std::min(voxels, stored));
  if (data.dataType == DATA_8BIT)
    countSamples(data.buffer.data(), n, bins, counts.data());
  else
    countSamples(reinterpret_cast<const uint16_t*>(data.buffer.data()), n, bins, counts.data());
  return true;
}

// For example, "HU\0" becomes "HU", and a text of only spaces becomes empty.
std::string DCMData_cleanUnit(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\0')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\0')) --last;
  if (last - first > DCMData_kUnitLength) return std::string();
  for (std::size_t i = first; i < last; ++i)
    if (text[i] < 0x20 || text[i] > 0x7e) return std::string();
  return text.substr(first, last - first);
}

std::string DCMData_readOut(const _DCMDataStruct* data, const std::string& valueText) {
  // The unit is shown only next to values taken from the table, never next to raw samples.
  if (!data || data->fileValues.empty()) return valueText;
  const std::string unit = DCMData_cleanUnit(data->valueUnit);
  return unit.empty() ? valueText : valueText + " " + unit;
}

std::string DCMData_writeFileValues(const _DCMDataStruct& data) {
  if (data.fileValues.empty()) return std::string();
  const std::string unit = DCMData_cleanUnit(data.valueUnit);
  // A unit that cleans to empty is left out, and version 1 is written instead of version 2.
  std::string s = unit.empty() ? std::string("NyraValues 1\n") : "NyraValues 2\nUnit " + unit + "\n";
  s += "Count " + std::to_string(data.fileValues.size()) + "\n";
  char text[64];
  for (double v : data.fileValues) {
    const auto res = std::to_chars(text, text + sizeof text, v);
    s.append(text, res.ptr);
    s += '\n';
  }
  return s;
}

bool DCMData_parseFileValues(const std::string& text, DataType type, std::vector<double>* values, std::string* error,
                             std::string* unit) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::size_t expected = type == DATA_8BIT ? 256 : type == DATA_16BIT ? 65536 : 0;
  if (!expected) return fail("the volume's samples have no table of values.");
  // The count line must name exactly the size for `type`, so an 8-bit table fails on a 16-bit
  // volume.
  const std::string count = "Count " + std::to_string(expected) + "\n";
  const std::string notTable =
      "this is not a table of " + std::to_string(expected) + " values of a version this program reads.";
  std::string readUnit;
  std::size_t at = 0;
  const std::string v1 = "NyraValues 1\n", v2 = "NyraValues 2\nUnit ";
  if (text.compare(0, v1.size(), v1) == 0) {
    at = v1.size();
  } else if (text.compare(0, v2.size(), v2) == 0) {
    const std::size_t end = text.find('\n', v2.size());
    if (end == std::string::npos) return fail(notTable);
    const std::string raw = text.substr(v2.size(), end - v2.size());
    readUnit = DCMData_cleanUnit(raw);
    // Comparing with `raw` rejects padded or invalid units rather than trimming them; the writer
    // only emits cleaned units, so its own output passes.
    if (readUnit.empty() || readUnit != raw) return fail("the unit of the values cannot be read.");
    at = end + 1;
  } else {
    return fail(notTable);
  }
  if (text.compare(at, count.size(), count) != 0) return fail(notTable);
  at += count.size();
  std::vector<double> read;
  read.reserve(expected);
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // Each value must end with a line feed, as the writer emits them.
    if (end == std::string::npos) return fail("the table ends inside a value.");
    double v = 0;
    const auto res = std::from_chars(text.data() + at, text.data() + end, v);
    // The whole line must be consumed, so blanks or trailing text fail; "inf" and "nan" parse but
    // fail the finiteness test.
    if (res.ec != std::errc() || res.ptr != text.data() + end || !std::isfinite(v))
      return fail("value " + std::to_string(read.size() + 1) + " cannot be read.");
    // Equal neighbours are allowed, because several samples may stand for the same file value.
    if (!read.empty() && v < read.back()) return fail("the values do not rise with the samples.");
    // Checking before the push rejects the first extra value.
    if (read.size() == expected) return fail("the table holds more than " + std::to_string(expected) + " values.");
    read.push_back(v);
    at = end + 1;
  }
  if (read.size() != expected)
    return fail("the table holds " + std::to_string(read.size()) + " values, not " + std::to_string(expected) + ".");
  if (values) *values = std::move(read);
  if (unit) *unit = std::move(readUnit);
  return true;
}
