// What the views must show, computed without the graphics card: the volume
// sampled as its texture is filtered, the transfer-function tables and their
// lookup, rotations, and a read-back picture with the pixel tests the
// renderer and window tests share.
#pragma once

#include <cstdint>
#include <vector>

#include "data/DCMDataStruct.h"

namespace ref {

// Stored value of a voxel of an 8- or 16-bit record.
int voxel(const _DCMDataStruct& v, int x, int y, int z);
// Trilinear sample at texture coordinates, texel centres at (i + 0.5) / n,
// clamped to the edge, as GL_LINEAR with GL_CLAMP_TO_EDGE samples.
float sampleTrilinear(const _DCMDataStruct& v, float s, float t, float r);

// Linear lookup of an RGBA table at coordinate c in 0..1 (table entries at
// their texel centres); the result is in the table's own units.
void lookupTable(const std::vector<float>& table, float c, float rgba[4]);
void lookupTable(const std::vector<uint8_t>& table, float c, float rgba[4]);
// A table of n entries whose channels follow different curves (red c, green
// c squared, blue 1 - c, alpha c), so that a wrong lookup coordinate or
// channel shows.
std::vector<float> colourTable(int n);
// A float table as the bytes the editor uploads (each channel rounded).
std::vector<uint8_t> tableBytes(const std::vector<float>& table);
// The editor's default table A for a volume's largest value, as floats.
std::vector<float> defaultTable(int maxScalarValue);

// A 3 x 3 rotation by `degrees` about the unit axis (x, y, z), and products.
struct M3 {
  double a[3][3];
};
M3 rotation(double x, double y, double z, double degrees);
M3 times(const M3& p, const M3& q);

// RGBA pixels read back from a view, rows from the bottom.
struct Picture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;

  // Pixel (x, y), y from the bottom.
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  // The pixel under a window position (y downwards, as mouse events count).
  const uint8_t* atWindow(int x, int y) const { return at(x, height - 1 - y); }
  int luminance(int x, int y) const;
  // Mean luminance of the (2 r + 1)^2 pixels around (x, y) (fewer at the
  // edges): where the rays' start offsets vary from pixel to pixel, a
  // classification shows in the mean.
  double meanLuminance(int x, int y, int r) const;
  // Differs from the views' grey background (127) by more than a step in a
  // colour channel.
  bool foregroundAt(int x, int y) const;
  bool foregroundAtWindow(int x, int y) const { return foregroundAt(x, height - 1 - y); }
  int foreground() const;
  // Whether pixel (x, y) differs from the same pixel of `other` by more than
  // `tolerance` in a colour channel.
  bool differsAt(const Picture& other, int x, int y, int tolerance) const;
  // Pixels that differ by more than `tolerance` in a colour channel (every
  // pixel when the sizes differ).
  int differingPixels(const Picture& other, int tolerance = 1) const;
};

}  // namespace ref
