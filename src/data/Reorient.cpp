#include "data/Reorient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/LargeBuffer.h"

namespace {

// out[x sx + y sy + z sz] = src[off0[x] + off1[y] + off2[z]], with (sx, sy,
// sz) the destination strides. Of the output's y and z
// axes, the one whose source samples lie closest together is tiled together
// with x, one plane of the other axis at a time: a tile then reads 32 source
// cache lines and writes 32 whole output lines, both of which stay in the
// first-level cache while it is copied.
template <typename T>
void gather(const T* src, T* dst, const int nd[3], const int64_t dstStride[3], const std::vector<int64_t>& off0,
            const std::vector<int64_t>& off1, const std::vector<int64_t>& off2) {
  const std::vector<int64_t>* off[3] = {&off0, &off1, &off2};
  auto sourceStride = [&](int k) {
    return nd[k] > 1 ? std::llabs((*off[k])[1] - (*off[k])[0]) : std::numeric_limits<long long>::max();
  };
  const int a = sourceStride(1) <= sourceStride(2) ? 1 : 2;
  const int t = 3 - a;
  const int64_t* ox = off0.data();
  const int64_t* oa = off[a]->data();
  constexpr int B = 32;
  for (int it = 0; it < nd[t]; ++it) {
    const T* planeSrc = src + (*off[t])[it];
    T* planeDst = dst + it * dstStride[t];
    for (int a0 = 0; a0 < nd[a]; a0 += B) {
      const int a1 = std::min(nd[a], a0 + B);
      for (int x0 = 0; x0 < nd[0]; x0 += B) {
        const int x1 = std::min(nd[0], x0 + B);
        for (int ia = a0; ia < a1; ++ia) {
          const T* s = planeSrc + oa[ia];
          T* d = planeDst + ia * dstStride[a];
          for (int x = x0; x < x1; ++x) d[x * dstStride[0]] = s[ox[x]];
        }
      }
    }
  }
}

std::array<double, 3> crossProduct(const float a[3], const float b[3]) {
  return {static_cast<double>(a[1]) * b[2] - static_cast<double>(a[2]) * b[1],
          static_cast<double>(a[2]) * b[0] - static_cast<double>(a[0]) * b[2],
          static_cast<double>(a[0]) * b[1] - static_cast<double>(a[1]) * b[0]};
}

}  // namespace

int Reorient_dominantAxis(const float v[3]) {
  const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  if (ax > ay && ax > az) return 0;
  if (ay > ax && ay > az) return 1;
  return 2;
}

void Reorient_gather(std::size_t es, const uint8_t* src, uint8_t* dst, const int nd[3], const int64_t dstStride[3],
                     const std::vector<int64_t>* off) {
  switch (es) {
    case 1:
      gather(src, dst, nd, dstStride, off[0], off[1], off[2]);
      break;
    case 2:
      gather(reinterpret_cast<const uint16_t*>(src), reinterpret_cast<uint16_t*>(dst), nd, dstStride, off[0], off[1],
             off[2]);
      break;
    case 4:
      gather(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst), nd, dstStride, off[0], off[1],
             off[2]);
      break;
    default:
      gather(reinterpret_cast<const uint64_t*>(src), reinterpret_cast<uint64_t*>(dst), nd, dstStride, off[0], off[1],
             off[2]);
      break;
  }
}

// Reorders the planes of a volume of dimensions nd along its axis m: plane t
// takes what plane from[t] held. One pass, in place, with a buffer of one
// line of planes.
void Reorient_permutePlanes(uint8_t* data, const int nd[3], int m, std::size_t es, const std::vector<int>& from) {
  const int n = nd[m];
  bool identity = true;
  for (int t = 0; t < n; ++t) identity = identity && from[t] == t;
  if (identity) return;
  const int64_t stride[3] = {static_cast<int64_t>(es), static_cast<int64_t>(es) * nd[0],
                             static_cast<int64_t>(es) * nd[0] * nd[1]};
  // A segment is the run of bytes one plane holds within one "outer" unit.
  const int64_t segment = m == 0 ? static_cast<int64_t>(es) : stride[1];
  const int64_t outerCount = m == 0 ? static_cast<int64_t>(nd[1]) * nd[2] : m == 1 ? nd[2] : nd[1];
  const int64_t outerStride = m == 1 ? stride[2] : stride[1];
  std::vector<uint8_t> line(static_cast<std::size_t>(segment * n));
  for (int64_t o = 0; o < outerCount; ++o) {
    uint8_t* base = data + o * outerStride;
    for (int t = 0; t < n; ++t) std::memcpy(&line[t * segment], base + t * stride[m], segment);
    for (int t = 0; t < n; ++t) std::memcpy(base + t * stride[m], &line[from[t] * segment], segment);
  }
}

// The plan for the row, column and slice vectors; false when two of them
// share a dominant axis. With `movable` false nothing moves.
bool Reorient_plan(const float* const vectors[3], bool movable, ReorientPlan& p) {
  for (int k = 0; k < 3; ++k) p.dominant[k] = Reorient_dominantAxis(vectors[k]);
  if (p.dominant[0] == p.dominant[1] || p.dominant[1] == p.dominant[2] || p.dominant[0] == p.dominant[2]) return false;
  // The wanted sign of every dominant component is positive: x runs towards
  // posterior, y towards superior, z towards the patient's left.
  // New axis of each old axis: patient Y -> x, patient Z -> y, patient X -> z.
  static const int newAxisOfPatient[3] = {2, 0, 1};
  for (int k = 0; k < 3; ++k) {
    p.flip[k] = vectors[k][p.dominant[k]] < 0;
    p.newAxis[k] = movable ? newAxisOfPatient[p.dominant[k]] : k;
    p.moveFlip[k] = movable && p.flip[k];
  }
  return true;
}

// Offsets into a stored volume of dims (w, h, depth) for the new axes of a
// plan; the stored slice z lies at slot slots[z] (empty: z).
void Reorient_offsets(const ReorientPlan& p, const int oldDims[3], const std::vector<int>& slots, int nd[3],
                      std::vector<int64_t> offsets[3]) {
  const int64_t w = oldDims[0], h = oldDims[1];
  for (int k = 0; k < 3; ++k) {
    const int m = p.newAxis[k];
    nd[m] = oldDims[k];
    std::vector<int64_t>& off = offsets[m];
    off.resize(oldDims[k]);
    for (int t = 0; t < oldDims[k]; ++t) {
      const int o = p.moveFlip[k] ? oldDims[k] - 1 - t : t;
      if (k == 0)
        off[t] = o;
      else if (k == 1)
        off[t] = o * w;
      else
        off[t] = static_cast<int64_t>(slots.empty() ? o : slots[o]) * w * h;
    }
  }
}

// Corrects the direction signs of a record for its plan (the stored slice
// direction is its sliceDirection, or rowDirection x columnDirection when that
// is zero) and stores the slice direction; false when the plan cannot be made.
bool Reorient_directions(_DCMDataStruct* r, bool movable, ReorientPlan& plan) {
  float slice[3] = {r->sliceDirection[0], r->sliceDirection[1], r->sliceDirection[2]};
  if (slice[0] == 0 && slice[1] == 0 && slice[2] == 0) {
    const std::array<double, 3> c = crossProduct(r->rowDirection, r->columnDirection);
    for (int i = 0; i < 3; ++i) slice[i] = static_cast<float>(c[i]);
  }
  float* vectors[3] = {r->rowDirection, r->columnDirection, slice};
  const float* const readOnly[3] = {vectors[0], vectors[1], vectors[2]};
  if (!Reorient_plan(readOnly, movable, plan)) return false;
  for (int k = 0; k < 3; ++k)
    if (plan.flip[k]) vectors[k][plan.dominant[k]] = -vectors[k][plan.dominant[k]];
  for (int i = 0; i < 3; ++i) r->sliceDirection[i] = slice[i];
  return true;
}

// Dimensions and spacings of a record moved as its plan moves its voxels.
void Reorient_dimensions(_DCMDataStruct* r, const ReorientPlan& plan) {
  const int oldDims[3] = {r->width, r->height, r->depth};
  const float oldSpacing[3] = {r->dx, r->dy, r->dz};
  int nd[3];
  float ns[3];
  for (int k = 0; k < 3; ++k) {
    nd[plan.newAxis[k]] = oldDims[k];
    ns[plan.newAxis[k]] = oldSpacing[k];
  }
  r->width = nd[0];
  r->height = nd[1];
  r->depth = nd[2];
  r->dx = ns[0];
  r->dy = ns[1];
  r->dz = ns[2];
}

bool Reorient_volume(_DCMDataStruct* r, const std::vector<int>& sliceSlots) {
  if (!r) return false;
  const bool movable = r->dataType == DATA_8BIT || r->dataType == DATA_16BIT;
  ReorientPlan plan;
  if (!Reorient_directions(r, movable, plan)) return false;

  const int oldDims[3] = {r->width, r->height, r->depth};
  const int64_t voxels = static_cast<int64_t>(oldDims[0]) * oldDims[1] * oldDims[2];
  const std::size_t es = DataType_elementSize(r->dataType);
  if (voxels <= 0 || r->buffer.size() < static_cast<std::size_t>(voxels) * es) return true;

  bool identity = true;
  for (int k = 0; k < 3; ++k) identity = identity && plan.newAxis[k] == k && !plan.moveFlip[k];
  for (std::size_t z = 0; z < sliceSlots.size(); ++z) identity = identity && sliceSlots[z] == static_cast<int>(z);
  if (identity) return true;

  int nd[3];
  std::vector<int64_t> offsets[3];
  Reorient_offsets(plan, oldDims, sliceSlots, nd, offsets);
  LargeBytes out;
  LargeBuffer_allocate(out, static_cast<std::size_t>(voxels) * es);
  const int64_t dstStride[3] = {1, nd[0], static_cast<int64_t>(nd[0]) * nd[1]};
  Reorient_gather(es, r->buffer.data(), out.data(), nd, dstStride, offsets);
  r->buffer.swap(out);
  LargeBytes().swap(out);
  Reorient_dimensions(r, plan);
  return true;
}
