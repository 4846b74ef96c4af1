/*
 * Derives the largest voxel value and a normalised histogram of it for 8- and 16-bit records, both
 * from one count of every value. The constructor counts once and fills maxScalarValue and then
 * histogram. The two methods each count again on their own. Compute1DHistogram sizes its bins from
 * the maxScalarValue already stored, so the constructor or FindMaxScalarValue must run first.
 */
#include "data/Preprocessing.h"

#include <algorithm>
#include <vector>

namespace {

bool counted(const _DCMDataStruct& r) { return r.dataType == DATA_8BIT || r.dataType == DATA_16BIT; }

int64_t voxelCount(const _DCMDataStruct& r) {
  const int64_t dims = static_cast<int64_t>(r.width) * r.height * r.depth;
  const int64_t fromBuffer = static_cast<int64_t>(r.buffer.size() / DataType_elementSize(r.dataType));
  // The count is the smaller of the dimensions and the elements the buffer holds, and never below
  // 0, so a short buffer limits the pass.
  return std::max<int64_t>(0, std::min(dims, fromBuffer));
}

// Count of every value (256 or 65536 bins); false for types that are not counted.
bool countValues(const _DCMDataStruct& r, std::vector<uint64_t>& counts) {
  if (!counted(r)) return false;
  const int64_t n = voxelCount(r);
  DCMData_countValues(r, n, counts);
  return n > 0;
}

int maxFromCounts(const std::vector<uint64_t>& counts) {
  // Scans from the highest value down, so the first non-zero bin is the maximum; with no counts at
  // all it returns -1000.
  for (std::size_t v = counts.size(); v-- > 0;)
    if (counts[v]) return static_cast<int>(v);
  return -1000;
}

void histogramFromCounts(_DCMDataStruct& r, const std::vector<uint64_t>& counts) {
  const int m = r.maxScalarValue;
  r.histogram.clear();
  if (m < 0 || counts.empty()) return;
  std::vector<float> bins(static_cast<std::size_t>(m) + 1, 0.0f);
  // For example, with M = 3 and counts [5, 2, 2, 7], lo is 2 and hi is 7, so the spread is 5 and
  // bins 1..3 become 0.4, 0.4 and 1.4.
  for (int v = 0; v <= m && v < static_cast<int>(counts.size()); ++v) bins[v] = static_cast<float>(counts[v]);
  if (bins.size() > 1) {
    float lo = 1000.0f, hi = -1000.0f;
    for (int v = 1; v <= m; ++v) {
      lo = std::min(lo, bins[v]);
      hi = std::max(hi, bins[v]);
    }
    // When every bin 1..M holds the same count the spread is 0: scale by the
    // fullest bin instead, so the bins become 1 rather than infinite.
    float spread = hi - lo;
    if (spread <= 0.0f) spread = hi > 0.0f ? hi : 1.0f;
    for (int v = 1; v <= m; ++v)
      if (bins[v] != 0.0f) bins[v] /= spread;
  }
  // Bin 0 was kept out of lo and hi and is cleared after scaling.
  bins[0] = 0.0f;
  r.histogram = std::move(bins);
}

}  // namespace

Preprocessing::Preprocessing(_DCMDataStruct* record) : data(record) {
  if (!data) return;
  std::vector<uint64_t> counts;
  data->maxScalarValue = countValues(*data, counts) ? maxFromCounts(counts) : -1000;
  histogramFromCounts(*data, counts);
}

int Preprocessing::FindMaxScalarValue(_DCMDataStruct* record) {
  if (!record) return -1000;
  std::vector<uint64_t> counts;
  record->maxScalarValue = countValues(*record, counts) ? maxFromCounts(counts) : -1000;
  return record->maxScalarValue;
}

void Preprocessing::Compute1DHistogram(_DCMDataStruct* record) {
  if (!record) return;
  std::vector<uint64_t> counts;
  if (!countValues(*record, counts)) counts.clear();
  histogramFromCounts(*record, counts);
}
