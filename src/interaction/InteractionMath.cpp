/*
 * Toolkit-free geometry for picking, slice planes and view interaction. Matrices are 16-element
 * column-major float arrays, widened to double for the arithmetic. Picking_project and
 * Picking_unProject map between object and window coordinates through modelview, projection and
 * viewport. Normalized positions are turned into voxel or slice indices, with a small tolerance at
 * boundaries. The remaining helpers clamp scales, map pointer positions to trackball coordinates,
 * derive a depth step from a drag and a view direction from a modelview, and express a pixel value
 * as a fraction of its bit range.
 */
#include "interaction/InteractionMath.h"

#include <algorithm>
#include <cmath>

#include "data/DCMDataStruct.h"

namespace {

// Column-major 4 x 4 product a * b.
void multiply(const double a[16], const double b[16], double out[16]) {
  // Element (r, c) sits at index 4c + r; each output is the dot product of row r of a with column
  // c of b.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[4 * k + r] * b[4 * c + k];
      out[4 * c + r] = s;
    }
}

// Inverse by cofactors; false for a (nearly) singular matrix.
bool invert(const double m[16], double inv[16]) {
  // inv first receives the adjugate of m: each entry is a signed 3 x 3 minor, divided by the
  // determinant at the end.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  // Expanding along m's first column reuses the cofactors just computed.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exactly zero or non-finite determinant is refused; a tiny nonzero one is still
  // inverted.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double r = 1.0 / det;
  for (int i = 0; i < 16; ++i) inv[i] *= r;
  return true;
}

void toDouble(const float in[16], double out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = in[i];
}

}  // namespace

bool Picking_project(const double object[3], const float modelview[16], const float projection[16],
                     const int viewport[4], double window[3]) {
  double eye[4], clip[4];
  const double in[4] = {object[0], object[1], object[2], 1.0};
  // The object point, with w = 1, goes to eye space by the modelview and then to clip space by the
  // projection.
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0.0;
    for (int k = 0; k < 4; ++k) eye[r] += static_cast<double>(modelview[4 * k + r]) * in[k];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0.0;
    for (int k = 0; k < 4; ++k) clip[r] += static_cast<double>(projection[4 * k + r]) * eye[k];
  }
  // A clip w of 0 allows no perspective division, so the point cannot be placed.
  if (clip[3] == 0.0) return false;
  const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  // Normalized coordinates in [-1, 1] map onto the viewport, and depth maps to [0, 1]; for
  // example, nx = 0 in a viewport at x 0 of width 800 gives window x 400.
  window[0] = viewport[0] + (nx * 0.5 + 0.5) * viewport[2];
  window[1] = viewport[1] + (ny * 0.5 + 0.5) * viewport[3];
  window[2] = nz * 0.5 + 0.5;
  return true;
}

bool Picking_unProject(double winX, double winY, double winZ, const float modelview[16], const float projection[16],
                       const int viewport[4], double object[3]) {
  // A zero-sized viewport would divide by zero when the window point is taken back to normalized
  // coordinates.
  if (viewport[2] == 0 || viewport[3] == 0) return false;
  double mv[16], pr[16], pm[16], inv[16];
  toDouble(modelview, mv);
  toDouble(projection, pr);
  // The product projection * modelview is inverted once and applied to the window point in
  // normalized coordinates.
  multiply(pr, mv, pm);
  if (!invert(pm, inv)) return false;
  const double in[4] = {(winX - viewport[0]) / viewport[2] * 2.0 - 1.0, (winY - viewport[1]) / viewport[3] * 2.0 - 1.0,
                        winZ * 2.0 - 1.0, 1.0};
  double out[4];
  for (int r = 0; r < 4; ++r) {
    out[r] = 0.0;
    for (int k = 0; k < 4; ++k) out[r] += inv[4 * k + r] * in[k];
  }
  if (out[3] == 0.0) return false;
  for (int i = 0; i < 3; ++i) object[i] = out[i] / out[3];
  return true;
}

int Picking_voxelIndex(float t, int dim) {
  if (dim <= 0) return 0;
  // For example, t = 0.4999999 with dim 10 scales to 4.999999, snaps to 5 and gives voxel 5; t = 1
  // gives 10, which is clamped to 9.
  double scaled = static_cast<double>(dim) * t;
  if (!(scaled >= 0.0)) return 0;  // negative or NaN
  // A point on a slice boundary (where the planes put it) belongs to the
  // voxel above it, also when float rounding left it a hair below.
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) < 1e-3) scaled = nearest;
  if (scaled >= static_cast<double>(dim)) return dim - 1;
  return std::min(static_cast<int>(scaled), dim - 1);
}

bool Picking_sampleAt(const _DCMDataStruct& data, const float t[3], int* value) {
  // Only 8- and 16-bit volumes are read; any other type returns false and leaves *value untouched.
  if (data.dataType != DATA_8BIT && data.dataType != DATA_16BIT) return false;
  if (data.width <= 0 || data.height <= 0 || data.depth <= 0) return false;
  const int i = Picking_voxelIndex(t[0], data.width);
  const int j = Picking_voxelIndex(t[1], data.height);
  const int k = Picking_voxelIndex(t[2], data.depth);
  const int64_t index = DCMData_voxelIndex(data, i, j, k);
  const int64_t element = static_cast<int64_t>(DCMData_elementSize(data));
  // The bound is the smaller of the stated length and the vector's real size, so the read stays
  // within both.
  const int64_t available = std::min<int64_t>(data.bufferLength, static_cast<int64_t>(data.buffer.size()));
  if ((index + 1) * element > available) return false;
  const uint8_t* p = data.buffer.data() + index * element;
  if (data.dataType == DATA_8BIT) {
    *value = p[0];
  } else {
    uint16_t v;
    // The two bytes are copied rather than read through a uint16_t pointer, which avoids an
    // unaligned access; they keep host byte order.
    std::copy(p, p + 2, reinterpret_cast<uint8_t*>(&v));
    *value = v;
  }
  return true;
}

bool Picking_insideBox(const float p[3], const float extent[3]) {
  // The negated range test makes NaN count as outside; both bounds are inclusive.
  for (int a = 0; a < 3; ++a)
    if (!(p[a] >= 0.0f && p[a] <= extent[a])) return false;
  return true;
}

int Planes_indexOf(float q, float inverseExtent, int range) {
  const float f = q * inverseExtent * static_cast<float>(range);
  // An infinite or NaN product, for example from an infinite inverse extent, gives slice 0.
  if (!std::isfinite(f)) return 0;
  // A point snapped to slice n comes back from float arithmetic as n - 1e-6
  // or so; without the tolerance it would fall one slice lower each time the
  // planes are set from it again.
  const float index = f + kPlaneIndexTolerance;
  if (range <= 0 || !(index >= 0.0f)) return 0;
  // The result is clamped to the last slice; for example, q equal to the extent with range 100
  // gives about 100 and returns 99.
  if (index >= static_cast<float>(range)) return range - 1;
  return static_cast<int>(index);
}

int Planes_axisOf(int kind) {
  // Maps a plane kind to an axis index: 0 gives 2, 1 gives 0 and 2 gives 1; unknown kinds give -1.
  switch (kind) {
    case 0:
      return 2;
    case 1:
      return 0;
    case 2:
      return 1;
    default:
      return -1;
  }
}

bool Planes_fromSlicePick(int view, float u, float v, const float inverseExtent[3], const int ranges[3],
                          const int thumbs[3], int indices[3]) {
  // Plane kinds: 0 sagittal (z), 1 coronal (x), 2 axial (y).
  switch (view) {
    // Each case computes two indices from u and v and copies the third unchanged from thumbs; this
    // case keeps thumbs[0].
    case 0:  // (x, y)
      indices[2] = Planes_indexOf(v, inverseExtent[1], ranges[2]);
      indices[0] = thumbs[0];
      indices[1] = Planes_indexOf(u, inverseExtent[0], ranges[1]);
      return true;
    case 1:  // (y, z)
      indices[2] = Planes_indexOf(u, inverseExtent[1], ranges[2]);
      indices[0] = Planes_indexOf(v, inverseExtent[2], ranges[0]);
      indices[1] = thumbs[1];
      return true;
    case 2:  // (x, z)
      indices[2] = thumbs[2];
      indices[0] = Planes_indexOf(v, inverseExtent[2], ranges[0]);
      indices[1] = Planes_indexOf(u, inverseExtent[0], ranges[1]);
      return true;
    default:
      return false;
  }
}

int Planes_wheelIndex(int thumb, int wheelRotation, int range) {
  // Only the sign of the rotation counts, with zero treated as forward: one slice per event,
  // clamped to [0, range - 1].
  const int next = thumb + (wheelRotation >= 0 ? 1 : -1);
  if (range <= 0) return 0;
  return std::max(0, std::min(next, range - 1));
}

float Interactions_clampScale(float scale) {
  // The negated comparison also sends NaN to kMinScale.
  if (!(scale >= kMinScale)) return kMinScale;  // below, or NaN
  return std::min(scale, kMaxScale);
}

// Maps the window to [-1, 1] with y pointing up; for example, (0, 0) in 800 x 600 gives (-1, 1),
// and the centre gives (0, 0).
bool Interactions_trackballCoordinates(int x, int y, int width, int height, float* nx, float* ny) {
  if (width <= 0 || height <= 0) return false;
  *nx = static_cast<float>((2.0 * x - width) / width);
  *ny = static_cast<float>((height - 2.0 * y) / height);
  return true;
}

float QueryTools_depthStep(int dx, int dy, int width, int height) {
  // The squares are computed in 64 bits so that large window sizes cannot overflow int.
  const int64_t diagonal2 = static_cast<int64_t>(width) * width + static_cast<int64_t>(height) * height;
  if (diagonal2 <= 0) return 0.0f;
  // The drag length is divided by four window diagonals: a 500 px drag in 800 x 600 (diagonal
  // 1000) gives 0.125, positive for an upward drag (dy < 0).
  const float step = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) /
                                        (4.0 * std::sqrt(static_cast<double>(diagonal2))));
  return dy < 0 ? step : -step;
}

bool QueryTools_viewDirection(const float modelview[16], float direction[3]) {
  double m[16], inv[16];
  toDouble(modelview, m);
  // The eye looks along -z in eye space; its world direction is that vector taken through the
  // inverse modelview.
  if (!invert(m, inv)) return false;
  // Column-major: row r, column c is inv[4c + r]; (0, 0, -1) picks minus column 2.
  double v[3] = {-inv[8], -inv[9], -inv[10]};
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A vanishing or NaN length leaves no direction to normalize.
  if (!(length > 1e-20)) return false;
  for (int i = 0; i < 3; ++i) direction[i] = static_cast<float>(v[i] / length);
  return true;
}

float NoiseThreshold_fraction(unsigned int value, int bitsStored, int bitsAllocated) {
  int bits = bitsStored;
  // bitsStored falls back to bitsAllocated when it is not positive, and more than 32 bits gives 0;
  // for example, value 2048 with 12 bits gives 2048 / 4095, about 0.5.
  if (bits <= 0) bits = bitsAllocated;
  if (bits <= 0 || bits > 32) return 0.0f;
  return static_cast<float>(static_cast<double>(value) / (std::pow(2.0, bits) - 1.0));
}
