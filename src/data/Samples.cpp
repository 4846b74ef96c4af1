/*
 * Turns raw samples of any stored kind into the program's working range. Unrescaled unsigned 8-bit
 * samples are copied; everything else becomes unsigned 16-bit, with a scale and offset recorded
 * for reading the file's value back. Samples_map first scans for the finite range, then for float
 * kinds checks whether every value is whole, then writes either an exact shift or a linear spread.
 * Samples_mapRecord runs this on a 32-bit or floating-point record's buffer and rewrites its type
 * fields to match.
 */
#include "data/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

template <typename T>
T load(const uint8_t* p) {
  T v;
  // memcpy reads the sample at any alignment, in host byte order.
  std::memcpy(&v, p, sizeof v);
  return v;
}

double sampleAt(SampleKind kind, const uint8_t* src, int64_t i) {
  const uint8_t* p = src + i * Samples_size(kind);
  switch (kind) {
    case SAMPLE_U8:
      return *p;
    case SAMPLE_I8:
      return static_cast<int8_t>(*p);
    case SAMPLE_U16:
      return load<uint16_t>(p);
    case SAMPLE_I16:
      return load<int16_t>(p);
    case SAMPLE_U32:
      return load<uint32_t>(p);
    case SAMPLE_I32:
      return load<int32_t>(p);
    case SAMPLE_F32:
      return load<float>(p);
    case SAMPLE_F64:
      return load<double>(p);
  }
  // An unknown kind reads as 0.
  return 0.0;
}

bool isFloatKind(SampleKind k) { return k == SAMPLE_F32 || k == SAMPLE_F64; }

}  // namespace

int Samples_size(SampleKind kind) {
  switch (kind) {
    case SAMPLE_U8:
    case SAMPLE_I8:
      return 1;
    case SAMPLE_U16:
    case SAMPLE_I16:
      return 2;
    case SAMPLE_U32:
    case SAMPLE_I32:
    case SAMPLE_F32:
      return 4;
    case SAMPLE_F64:
      return 8;
  }
  return 1;
}

void Samples_map(SampleKind kind, const uint8_t* src, int64_t count, double slope, double intercept, LargeBytes& out,
                 SampleMapping* mapping) {
  SampleMapping m;
  // A zero or non-finite slope, or a non-finite intercept, falls back to the identity rescale.
  if (!(std::isfinite(slope) && slope != 0.0) || !std::isfinite(intercept)) slope = 1.0, intercept = 0.0;
  const bool rescaled = slope != 1.0 || intercept != 0.0;
  if (kind == SAMPLE_U8 && !rescaled) {
    LargeBuffer_allocate(out, static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(out.data(), src, static_cast<std::size_t>(count));
    uint8_t lo = 255, hi = 0;
    // An empty input leaves lo 255 and hi 0, so min and max are set to 0 instead.
    for (int64_t i = 0; i < count; ++i) lo = std::min(lo, src[i]), hi = std::max(hi, src[i]);
    m.type = DATA_8BIT;
    m.min = count ? lo : 0;
    m.max = count ? hi : 0;
    if (mapping) *mapping = m;
    return;
  }
  // First pass: range and whether every value is an integer.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  // Integer samples stay whole only under a whole slope and intercept; a slope of 0.5 already
  // rules out the exact path.
  bool integers = !isFloatKind(kind) && slope == std::floor(slope) && intercept == std::floor(intercept);
  for (int64_t i = 0; i < count; ++i) {
    const double v = sampleAt(kind, src, i) * slope + intercept;
    if (!std::isfinite(v)) {
      ++m.nonFinite;
      continue;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // lo <= hi fails only when no value was finite.
  if (isFloatKind(kind) && count > 0 && lo <= hi) {
    // Floating-point samples that all hold integers are integers.
    integers = true;
    for (int64_t i = 0; i < count && integers; ++i) {
      const double v = sampleAt(kind, src, i) * slope + intercept;
      if (std::isfinite(v) && v != std::floor(v)) integers = false;
    }
  }
  if (!(lo <= hi)) lo = hi = 0.0;  // no finite value
  m.type = DATA_16BIT;
  m.min = lo;
  m.max = hi;
  LargeBuffer_allocate(out, static_cast<std::size_t>(count) * 2);
  uint16_t* dst = reinterpret_cast<uint16_t*>(out.data());
  if (integers && hi - lo <= 65535.0) {
    // Exact: stored = value - base; values that fit 0..65535 keep their value.
    const double base = lo >= 0.0 && hi <= 65535.0 ? 0.0 : lo;
    m.offset = base;
    m.scale = 1.0;
    for (int64_t i = 0; i < count; ++i) {
      const double v = sampleAt(kind, src, i) * slope + intercept;
      dst[i] = std::isfinite(v) ? static_cast<uint16_t>(v - base) : 0;
    }
  } else {
    // When all values are equal the span is 1, so each stored sample becomes 0; for lo 0 and hi 1,
    // a value of 0.5 gives lround(32767.5) = 32768.
    const double span = hi > lo ? hi - lo : 1.0;
    m.scale = span / 65535.0;
    m.offset = lo;
    m.exact = false;
    for (int64_t i = 0; i < count; ++i) {
      const double v = sampleAt(kind, src, i) * slope + intercept;
      dst[i] =
          std::isfinite(v) ? static_cast<uint16_t>(std::clamp(std::lround((v - lo) / span * 65535.0), 0L, 65535L)) : 0;
    }
  }
  if (mapping) *mapping = m;
}

bool Samples_mapRecord(_DCMDataStruct& r, SampleKind kind) {
  const bool fits = (r.dataType == DATA_32BIT && (kind == SAMPLE_U32 || kind == SAMPLE_I32)) ||
                    (r.dataType == DATA_FLOAT && kind == SAMPLE_F32) ||
                    (r.dataType == DATA_DOUBLE && kind == SAMPLE_F64);
  if (!fits) return false;
  LargeBytes mapped;
  SampleMapping m;
  // The record's slope and intercept are applied here, so the stored samples already hold rescaled
  // values.
  Samples_map(kind, r.buffer.data(), DCMData_voxelCount(r), r.slope, r.intercept, mapped, &m);
  r.buffer.swap(mapped);
  LargeBytes().swap(mapped);
  r.bufferLength = static_cast<int64_t>(r.buffer.size());
  r.dataType = DATA_16BIT;
  r.bitsAllocated = r.bitsStored = 16;
  r.highBit = 15;
  r.pixelRepresentation = 0;
  // The identity rescale keeps the file's rescale from being applied twice; the value is recovered
  // through valueScale and valueOffset.
  r.slope = 1.0f;
  r.intercept = 0.0f;
  r.valueScale = m.scale;
  r.valueOffset = m.offset;
  return true;
}

std::string Samples_valueText(double value) {
  char text[32];
  // %.6g gives at most six significant digits and switches to exponent form for large or small
  // magnitudes.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}
