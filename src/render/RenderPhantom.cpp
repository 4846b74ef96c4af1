/*
 * Builds a synthetic head volume into a reset record, voxel by voxel: each voxel centre is mapped
 * to texture coordinates, classed against the shapes from RenderPhantom_landmarks, and that
 * fraction of maxValue is written into the buffer. Later shapes overwrite earlier ones, so the
 * marker wins over the nose, and the nose wins over the head shells. Extents and the control
 * volume are set up only after the buffer is filled.
 */
#include "render/RenderPhantom.h"

#include <cmath>

_PhantomLandmarks RenderPhantom_landmarks() {
  _PhantomLandmarks l;
  l.centre[0] = 0.5f;
  l.centre[1] = 0.5f;
  l.centre[2] = 0.5f;
  l.radii[0] = 0.40f;
  l.radii[1] = 0.40f;
  l.radii[2] = 0.36f;
  l.nose[0] = 0.02f;
  l.nose[1] = 0.45f;
  l.nose[2] = 0.5f;
  l.leftMarker[0] = 0.5f;
  l.leftMarker[1] = 0.55f;
  l.leftMarker[2] = 0.78f;
  l.markerRadius = 0.06f;
  return l;
}

bool RenderPhantom_makeHead(_DCMDataStruct& d, const _PhantomOptions& o) {
  if (o.width <= 1 || o.height <= 1 || o.depth <= 1) return false;
  if (o.dataType != DATA_8BIT && o.dataType != DATA_16BIT) return false;
  const int limit = o.dataType == DATA_8BIT ? 255 : 65535;
  // A maxValue below 1 means the type's full range, and larger values are clamped to it: 70000 for
  // 16-bit becomes 65535.
  const int maxValue = o.maxValue < 1 ? limit : (o.maxValue > limit ? limit : o.maxValue);
  DCMData_reset(d);
  d.width = o.width;
  d.height = o.height;
  d.depth = o.depth;
  d.dx = o.spacing[0];
  d.dy = o.spacing[1];
  d.dz = o.spacing[2];
  d.dataType = o.dataType;
  d.bitsAllocated = o.dataType == DATA_8BIT ? 8 : 16;
  // bitsStored is the fewest bits that hold maxValue. For 4095 the loop stops at 12, since (1 <<
  // 12) - 1 = 4095, so highBit is 11.
  int bits = 1;
  while ((1 << bits) - 1 < maxValue) ++bits;
  d.bitsStored = static_cast<uint16_t>(bits);
  d.highBit = static_cast<uint16_t>(bits - 1);
  d.numberOfSlices = static_cast<uint16_t>(o.depth);
  const int64_t voxels = static_cast<int64_t>(o.width) * o.height * o.depth;
  const size_t element = o.dataType == DATA_8BIT ? 1 : 2;
  d.bufferLength = voxels * static_cast<int64_t>(element);
  d.buffer.assign(static_cast<size_t>(d.bufferLength), 0);
  const _PhantomLandmarks l = RenderPhantom_landmarks();
  for (int z = 0; z < o.depth; ++z) {
    for (int y = 0; y < o.height; ++y) {
      for (int x = 0; x < o.width; ++x) {
        const float t[3] = {(x + 0.5f) / o.width, (y + 0.5f) / o.height, (z + 0.5f) / o.depth};
        float r = 0;
        for (int k = 0; k < 3; ++k) {
          const float q = (t[k] - l.centre[k]) / l.radii[k];
          r += q * q;
        }
        // r is the normalised ellipsoid distance, which is 1 on the scalp surface. The scalp is r
        // in (0.92, 1] and the skull is r in (0.84, 0.92].
        r = std::sqrt(r);
        float v = 0.0f;
        if (r <= 1.0f) {
          if (r > 0.92f)
            v = 0.55f;  // scalp
          else if (r > 0.84f)
            v = 0.12f;  // skull
          else
            v = 0.35f + 0.1f * std::sin(12.0f * t[0]) * std::sin(9.0f * t[1]);  // brain
        }
        // Nose: a cone-like bump towards small x.
        const float ny = (t[1] - l.nose[1]) / 0.08f, nz = (t[2] - l.nose[2]) / 0.05f;
        if (t[0] >= l.nose[0] && t[0] < 0.2f) {
          // reach grows from 0 at the tip to 1 at x = 0.2, so the cross-section widens to
          // half-axes of 0.08 in y and 0.05 in z.
          const float reach = (t[0] - l.nose[0]) / (0.2f - l.nose[0]);
          if (ny * ny + nz * nz <= reach * reach) v = 0.55f;
        }
        float m = 0;
        for (int k = 0; k < 3; ++k) {
          // The y and z offsets are rescaled by height/width and depth/width so the radius is
          // measured in x texture units. For 181 x 217 x 181, y offsets are scaled by about 1.2.
          const float q = (t[k] - l.leftMarker[k]) *
                          (k == 0 ? 1.0f : (k == 1 ? float(o.height) / o.width : float(o.depth) / o.width));
          m += q * q;
        }
        if (std::sqrt(m) <= l.markerRadius) v = 1.0f;
        // For example, scalp at 0.55 of 4095 rounds to 2252.
        const int value = static_cast<int>(std::lround(v * maxValue));
        const int64_t i = DCMData_voxelIndex(d, x, y, z);
        if (element == 1)
          d.buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
        else {
          // 16-bit values are stored low byte first.
          d.buffer[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(value & 0xff);
          d.buffer[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(value >> 8);
        }
      }
    }
  }
  d.maxScalarValue = maxValue;
  DCMData_computeExtents(d);
  DCMData_allocateControlVolume(d);
  return true;
}
