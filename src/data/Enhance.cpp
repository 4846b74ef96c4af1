/*
 * Rescales and histogram-equalises the samples of an imported 8- or 16-bit volume in place, each
 * as a lookup table indexed by the raw sample. count() gathers the counts of the raw values, and
 * rescaleTable() and equalizeTable() turn counts into tables. apply() then maps every voxel
 * through one table. The constructor composes both tables into a single pass and records, for each
 * enhanced sample, the file value it came from.
 */
#include "data/Enhance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace {

int64_t voxelCount(const _DCMDataStruct& r) {
  // Never more voxels than the buffer holds, so a buffer shorter than the stated dimensions is not
  // read past its end.
  const int64_t fromBuffer = static_cast<int64_t>(r.buffer.size() / DataType_elementSize(r.dataType));
  return std::min<int64_t>(fromBuffer, DCMData_voxelCount(r));
}

bool rangeIsSupported(const _DCMDataStruct& r) {
  if (r.dataType == DATA_8BIT) return true;
  // A 16-bit volume needs Bits Allocated 9 to 16, because outputMax shifts by it to get the top of
  // the range.
  if (r.dataType == DATA_16BIT) {
    if (r.bitsAllocated < 9 || r.bitsAllocated > 16) {
      std::cout << "No matchable data size" << std::endl;
      return false;
    }
    return true;
  }
  return false;
}

// Largest value of the element range.
int64_t outputMax(const _DCMDataStruct& r) {
  // For example, Bits Allocated 12 gives 4095.
  return r.dataType == DATA_8BIT ? 255 : (int64_t(1) << r.bitsAllocated) - 1;
}

template <typename T>
void mapValues(_DCMDataStruct& r, const std::vector<T>& lut) {
  const int64_t n = voxelCount(r);
  T* p = reinterpret_cast<T*>(r.buffer.data());
  const T* l = lut.data();
  // Each sample indexes the table, so the table must have an entry for every value a sample holds.
  for (int64_t i = 0; i < n; ++i) p[i] = l[p[i]];
}

void count(const _DCMDataStruct& r, std::vector<uint64_t>& counts) { DCMData_countValues(r, voxelCount(r), counts); }

void apply(_DCMDataStruct& r, const std::vector<uint16_t>& lut) {
  if (r.dataType == DATA_8BIT) {
    std::vector<uint8_t> lut8(256);
    // The 8-bit table keeps only the first 256 entries, narrowed to bytes.
    for (int i = 0; i < 256; ++i) lut8[i] = static_cast<uint8_t>(lut[i]);
    mapValues<uint8_t>(r, lut8);
  } else {
    mapValues<uint16_t>(r, lut);
  }
}

// Rescale table: raw sample -> value in the element range, with the shift
// that moves the smallest present value to 0 when it is negative. Also the
// range of the present values after the rescale.
void rescaleTable(const _DCMDataStruct& r, const std::vector<uint64_t>& counts, std::vector<uint16_t>& lut, double* min,
                  double* max) {
  const std::size_t n = counts.size();
  std::vector<int64_t> values(n);
  int64_t lo = 0, hi = 0;
  bool any = false;
  // Every raw index gets a value, but only values that are present set lo and hi.
  for (std::size_t raw = 0; raw < n; ++raw) {
    values[raw] = Enhance::rescaledSample(static_cast<uint32_t>(raw), r);
    if (!counts[raw]) continue;
    lo = any ? std::min(lo, values[raw]) : values[raw];
    hi = any ? std::max(hi, values[raw]) : values[raw];
    any = true;
  }
  // Example: slope 1 and intercept -1024 make raw 0 give -1024, so the shift is 1024 and raw 0
  // maps to 0; results above top are clamped to it.
  const int64_t shift = lo < 0 ? -lo : 0;
  const int64_t top = outputMax(r);
  lut.resize(n);
  for (std::size_t raw = 0; raw < n; ++raw)
    lut[raw] = static_cast<uint16_t>(std::clamp<int64_t>(values[raw] + shift, 0, top));
  // With no voxel present, min is above max, so equalizeTable sees fewer than one bin and leaves
  // its table all zero.
  if (any) {
    *min = static_cast<double>(std::clamp<int64_t>(lo + shift, 0, top));
    *max = static_cast<double>(std::clamp<int64_t>(hi + shift, 0, top));
  } else {
    *min = std::pow(2.0, r.bitsStored) - 1;
    *max = 0;
  }
}

// Equalisation table over [min, max] from the counts of the values.
void equalizeTable(const _DCMDataStruct& r, const std::vector<uint64_t>& counts, double min, double max,
                   std::vector<uint16_t>& lut) {
  const std::size_t size = counts.size();
  lut.assign(size, 0);
  const int64_t m = static_cast<int64_t>(min);
  const int64_t bins = static_cast<int64_t>(max - min + 1);
  // An empty or inverted range, or a min outside the table, leaves every entry 0.
  if (bins < 1 || m < 0 || m >= static_cast<int64_t>(size)) return;
  uint64_t total = 0;
  for (uint64_t c : counts) total += c;
  std::vector<double> cum(static_cast<std::size_t>(bins), 0.0);
  uint64_t running = 0;
  for (std::size_t v = 0; v < size; ++v) {
    if (!counts[v]) continue;
    // Values at or below min share bin 0; values past max are counted in no bin but still in
    // total.
    const int64_t bin = static_cast<int64_t>(v) <= m ? 0 : static_cast<int64_t>(v) - m;
    if (bin < bins) cum[bin] += static_cast<double>(counts[v]);
  }
  for (int64_t i = 0; i < bins; ++i) {
    running += static_cast<uint64_t>(cum[i]);
    cum[i] = static_cast<double>(running);
  }
  const double c0 = cum[0];
  const double rest = static_cast<double>(total) - c0;
  const double k = static_cast<double>(outputMax(r));
  // Example: min 0, max 3, counts 5, 1, 2, 2 in 8 bits give cumulative 5, 6, 8, 10 and rest 5, so
  // bins 1 to 3 map to 51, 153 and 255.
  for (int64_t i = 1; i < bins; ++i) cum[i] = rest > 0 ? (cum[i] - c0) / rest * k : 0.0;
  cum[0] = 0;
  for (std::size_t v = 0; v < size; ++v) {
    const int64_t iv = static_cast<int64_t>(v);
    // Values at or below min keep 0; values past max take the top of the range.
    if (iv <= m) continue;
    const int64_t bin = iv - m;
    lut[v] =
        bin < bins ? static_cast<uint16_t>(std::clamp<double>(std::trunc(cum[bin]), 0.0, k)) : static_cast<uint16_t>(k);
  }
}

}  // namespace

int64_t Enhance::rescaledSample(uint32_t raw, const _DCMDataStruct& r) {
  // Bits Stored is clamped to the element size, so the mask and the shifts stay within the sample.
  const int stored = std::clamp<int>(r.bitsStored, 1, r.dataType == DATA_8BIT ? 8 : 16);
  const int low = std::max(0, r.highBit + 1 - stored);
  const uint32_t mask = (uint32_t(1) << stored) - 1;
  int64_t v = (raw >> low) & mask;
  // Sign extension: with 12 stored bits, raw 0x0FFF becomes 4095 - 4096 = -1.
  if (r.pixelRepresentation == 1 && (v & (int64_t(1) << (stored - 1)))) v -= int64_t(1) << stored;
  const float f = static_cast<float>(v) * r.slope + r.intercept;
  // An infinite or NaN product becomes plus or minus 2^40, so the conversion to an integer is
  // defined.
  if (!std::isfinite(f)) return f > 0 ? (int64_t(1) << 40) : -(int64_t(1) << 40);
  return static_cast<int64_t>(std::clamp(std::trunc(static_cast<double>(f)), -1e12, 1e12));
}

double Enhance::fileValue(uint32_t raw, const _DCMDataStruct& r) {
  const int stored = std::clamp<int>(r.bitsStored, 1, r.dataType == DATA_8BIT ? 8 : 16);
  const int low = std::max(0, r.highBit + 1 - stored);
  const uint32_t mask = (uint32_t(1) << stored) - 1;
  int64_t v = (raw >> low) & mask;
  if (r.pixelRepresentation == 1 && (v & (int64_t(1) << (stored - 1)))) v -= int64_t(1) << stored;
  const double rescaled = static_cast<double>(v) * r.slope + r.intercept;
  return rescaled * r.valueScale + r.valueOffset;
}

bool Enhance::RescalePixelData(_DCMDataStruct* record, double* min, double* max) {
  if (!record || !rangeIsSupported(*record)) return false;
  std::vector<uint64_t> counts;
  count(*record, counts);
  std::vector<uint16_t> lut;
  rescaleTable(*record, counts, lut, min, max);
  apply(*record, lut);
  return true;
}

int Enhance::EqualizeHistogram8(_DCMDataStruct* record, double min, double max) {
  // The result is 1 in every case, refused input included.
  if (!record || record->dataType != DATA_8BIT) return 1;
  std::vector<uint64_t> counts;
  count(*record, counts);
  std::vector<uint16_t> lut;
  equalizeTable(*record, counts, min, max, lut);
  apply(*record, lut);
  return 1;
}

int Enhance::EqualizeHistogram16(_DCMDataStruct* record, double min, double max) {
  if (!record || record->dataType != DATA_16BIT || record->bitsAllocated < 9 || record->bitsAllocated > 16) return 1;
  std::vector<uint64_t> counts;
  count(*record, counts);
  std::vector<uint16_t> lut;
  equalizeTable(*record, counts, min, max, lut);
  apply(*record, lut);
  return 1;
}

// Both passes as one: the rescaled and the equalised value of a voxel depend
// only on its raw sample, so one count of the raw samples gives both tables
// and one pass over the buffer applies their composition.
Enhance::Enhance(_DCMDataStruct* record) {
  if (!record || !rangeIsSupported(*record)) return;
  std::vector<uint64_t> raw;
  count(*record, raw);
  double min = 0, max = 0;
  std::vector<uint16_t> rescale;
  rescaleTable(*record, raw, rescale, &min, &max);
  std::vector<uint64_t> rescaled(raw.size(), 0);
  // The counts of the rescaled values, gathered through the table instead of a second pass over
  // the buffer.
  for (std::size_t v = 0; v < raw.size(); ++v) rescaled[rescale[v]] += raw[v];
  std::vector<uint16_t> equalize;
  equalizeTable(*record, rescaled, min, max, equalize);
  // The composition: raw sample, then rescaled value, then equalised value.
  for (std::size_t v = 0; v < rescale.size(); ++v) rescale[v] = equalize[rescale[v]];
  apply(*record, rescale);
  // Back from the enhanced samples to the file's values: the lowest value
  // that became each sample; samples no voxel holds take the one below.
  std::vector<double> values(rescale.size(), std::nan(""));
  // Indexed by enhanced sample; several raw values that end on one sample keep the smallest file
  // value.
  for (std::size_t v = 0; v < raw.size() && v < rescale.size(); ++v) {
    if (!raw[v]) continue;
    const double f = fileValue(static_cast<uint32_t>(v), *record);
    double& slot = values[rescale[v]];
    if (std::isnan(slot) || f < slot) slot = f;
  }
  // Leading samples that no voxel holds become 0; later gaps repeat the last known value.
  double last = std::nan("");
  for (double& v : values) {
    if (std::isnan(v))
      v = std::isnan(last) ? 0.0 : last;
    else
      last = v;
  }
  record->fileValues = std::move(values);
}
