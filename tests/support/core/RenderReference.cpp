/*
 * CPU references for the renderer tests. They read voxels from the volume record, sample them
 * trilinearly as GL filtering does, and look up RGBA tables that are either built here or taken
 * from the transfer-function model. They also build axis-angle rotations and test pixels of a
 * read-back Picture, sharing one colour-channel tolerance comparison.
 */
#include "RenderReference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tf/TransferFunctionModel.h"

namespace ref {

namespace {

template <typename T>
void lookup(const std::vector<T>& table, float c, float rgba[4]) {
  const int n = int(table.size() / 4);
  // c is clamped to 0..1 and scaled so that entry k sits at k / (n - 1). With n 5 and c 0.6, u is
  // 2.4, so entries 2 and 3 mix with f 0.4.
  const float u = std::min(std::max(c, 0.0f), 1.0f) * (n - 1);
  const int a = std::min(int(std::floor(u)), n - 1);
  // At c 1, a and b are both n - 1 and f is 0, so no read goes past the table.
  const int b = std::min(a + 1, n - 1);
  const float f = u - a;
  for (int k = 0; k < 4; ++k)
    rgba[k] = float(table[std::size_t(a) * 4 + k]) * (1 - f) + float(table[std::size_t(b) * 4 + k]) * f;
}

// Only red, green and blue are compared; alpha never counts.
bool channelsDiffer(const uint8_t* p, const uint8_t* q, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - int(q[c])) > tolerance) return true;
  return false;
}

}  // namespace

int voxel(const _DCMDataStruct& v, int x, int y, int z) {
  const std::size_t i = std::size_t(DCMData_voxelIndex(v, x, y, z));
  // 16-bit voxels are two bytes each, low byte first.
  if (v.dataType == DATA_16BIT) return v.buffer[2 * i] | (v.buffer[2 * i + 1] << 8);
  return v.buffer[i];
}

float sampleTrilinear(const _DCMDataStruct& v, float s, float t, float r) {
  const int dims[3] = {v.width, v.height, v.depth};
  const float c[3] = {s, t, r};
  int i0[3], i1[3];
  float f[3];
  for (int k = 0; k < 3; ++k) {
    // Texel centres sit at (i + 0.5) / n. With n 4 and s 0.5, u is 1.5, giving texels 1 and 2 at
    // half weight. With s 0, u is -0.5 and both indices clamp to 0, which yields the edge value.
    const float u = c[k] * dims[k] - 0.5f;
    const float fl = std::floor(u);
    f[k] = u - fl;
    i0[k] = std::min(std::max(int(fl), 0), dims[k] - 1);
    i1[k] = std::min(std::max(int(fl) + 1, 0), dims[k] - 1);
  }
  float sum = 0;
  // Bit k of the corner picks the upper texel on axis k; the eight weights sum to 1.
  for (int corner = 0; corner < 8; ++corner) {
    float w = 1;
    int idx[3];
    for (int k = 0; k < 3; ++k) {
      const bool hi = (corner >> k) & 1;
      idx[k] = hi ? i1[k] : i0[k];
      w *= hi ? f[k] : 1 - f[k];
    }
    sum += w * voxel(v, idx[0], idx[1], idx[2]);
  }
  return sum;
}

void lookupTable(const std::vector<float>& table, float c, float rgba[4]) { lookup(table, c, rgba); }
void lookupTable(const std::vector<uint8_t>& table, float c, float rgba[4]) { lookup(table, c, rgba); }

std::vector<float> colourTable(int n) {
  std::vector<float> t(std::size_t(n) * 4);
  for (int k = 0; k < n; ++k) {
    // n must be at least 2: entry 0 has c 0 and entry n - 1 has c 1.
    const float c = float(k) / float(n - 1);
    t[std::size_t(k) * 4 + 0] = c;
    t[std::size_t(k) * 4 + 1] = c * c;
    t[std::size_t(k) * 4 + 2] = 1.0f - c;
    t[std::size_t(k) * 4 + 3] = c;
  }
  return t;
}

std::vector<uint8_t> tableBytes(const std::vector<float>& table) {
  std::vector<uint8_t> bytes(table.size());
  // Rounds to the nearest byte for channels in 0..1, so 0.5 becomes 128.
  for (std::size_t i = 0; i < table.size(); ++i) bytes[i] = uint8_t(std::lround(table[i] * 255.0f));
  return bytes;
}

std::vector<float> defaultTable(int maxScalarValue) {
  const TransferFunctionModel model(maxScalarValue);
  std::vector<float> t;
  // Each entry of the model's table A holds byte channels, which are scaled back into 0..1.
  for (const auto& entry : model.getTableA())
    for (uint8_t b : entry) t.push_back(b / 255.0f);
  return t;
}

M3 rotation(double x, double y, double z, double degrees) {
  // Rodrigues' rotation matrix, which needs (x, y, z) to be of unit length.
  const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t), u = 1 - c;
  return {{{c + x * x * u, x * y * u - z * s, x * z * u + y * s},
           {y * x * u + z * s, c + y * y * u, y * z * u - x * s},
           {z * x * u - y * s, z * y * u + x * s, c + z * z * u}}};
}

M3 times(const M3& p, const M3& q) {
  // Zero-initialised so the sums start at 0; r = p q, which applies q first to a column vector.
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.a[i][j] += p.a[i][k] * q.a[k][j];
  return r;
}

int Picture::luminance(int x, int y) const {
  const uint8_t* p = at(x, y);
  // Integer mean of the three colour channels, with alpha left out.
  return (p[0] + p[1] + p[2]) / 3;
}

double Picture::meanLuminance(int x, int y, int r) const {
  double sum = 0;
  int count = 0;
  // The window is clipped to the picture, so at a corner with r 1 only 4 pixels count.
  for (int v = std::max(0, y - r); v <= std::min(height - 1, y + r); ++v)
    for (int u = std::max(0, x - r); u <= std::min(width - 1, x + r); ++u, ++count) sum += luminance(u, v);
  return count ? sum / count : 0.0;
}

bool Picture::foregroundAt(int x, int y) const {
  // A pixel counts as foreground when some channel lies more than 8 away from the grey 127.
  static const uint8_t grey[3] = {127, 127, 127};
  return channelsDiffer(at(x, y), grey, 8);
}

int Picture::foreground() const {
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) n += foregroundAt(x, y);
  return n;
}

bool Picture::differsAt(const Picture& other, int x, int y, int tolerance) const {
  return channelsDiffer(at(x, y), other.at(x, y), tolerance);
}

int Picture::differingPixels(const Picture& other, int tolerance) const {
  // Pictures of different sizes count every pixel of this one as differing.
  if (other.width != width || other.height != height) return width * height;
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) n += differsAt(other, x, y, tolerance);
  return n;
}

}  // namespace ref
