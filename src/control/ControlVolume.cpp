/*
 * Implements the tag arithmetic of the control volume on the record's four-bytes-per-voxel array.
 * Every writer first asks taggableVoxels, which returns 0 unless the record's dimensions, voxel
 * count and array size agree, so a mismatched record is never written. Brush tagging turns a
 * millimetre edge into voxels per axis through the record's spacing and fills only bytes still 0,
 * while the 3D cursor overwrites a 2x2x2 block. voxelOf turns texture coordinates into voxel
 * indices by truncation. The writers never upload; the constructor and clearControlVolume hand the
 * array to the optional uploader through LoadControlVolume.
 */
#include "control/ControlVolume.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/DCMDataStruct.h"

namespace {

// Voxels per axis of a brush of `size` mm on voxels of `spacing` mm: at
// least the voxel under the brush, however large the voxels.
int64_t brushVoxels(unsigned char size, float spacing) {
  // A zero, negative or NaN spacing cannot be divided by, so the brush falls back to one voxel.
  if (!(spacing > 0.0f)) return 1;
  // Example: a 3 mm brush on 0.7 mm voxels gives 4.28, truncated to 4 voxels; on 5 mm voxels 0.6
  // truncates to 0 and the max raises it to 1. Huge or non-finite ratios also give 1, which keeps
  // the box loops bounded.
  const float n = static_cast<float>(size) / spacing;
  if (!std::isfinite(n) || n > 1.0e6f) return 1;
  return std::max<int64_t>(1, static_cast<int64_t>(n));
}

}  // namespace

ControlVolume::ControlVolume(_DCMDataStruct* record, unsigned int textureName, ControlVolumeUploader* uploader)
    : volumeData(record), textureID(textureName), uploader(uploader) {
  if (record && DataType_isDisplayable(record->dataType)) {
    const int64_t count = DCMData_voxelCount(*record);
    // Non-displayable data or a count beyond int32 leaves voxelCount at 0, and taggableVoxels then
    // refuses every write.
    voxelCount = count > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(count);
  }
  LoadControlVolume();
}

int64_t ControlVolume::taggableVoxels() const {
  if (!volumeData) return 0;
  const _DCMDataStruct& d = *volumeData;
  if (d.width <= 0 || d.height <= 0 || d.depth <= 0) return 0;
  const int64_t grid = static_cast<int64_t>(d.width) * d.height * d.depth;
  // The grid must fit in the voxel count and the array must hold four bytes per grid voxel, so
  // every index 4*v+channel the writers form stays inside controlVolume.
  if (grid > voxelCount || static_cast<int64_t>(d.controlVolume.size()) < 4 * grid) return 0;
  return grid;
}

void ControlVolume::brushTag(int64_t x, int64_t y, int64_t z, unsigned int channel, unsigned char value,
                             unsigned char size) {
  if (channel > 3 || taggableVoxels() == 0) return;
  _DCMDataStruct& d = *volumeData;
  const int64_t n[3] = {brushVoxels(size, d.dx), brushVoxels(size, d.dy), brushVoxels(size, d.dz)};
  const int64_t centre[3] = {x, y, z};
  const int64_t dims[3] = {d.width, d.height, d.depth};
  int64_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    // n indices; an even brush reaches one voxel further below the centre.
    lo[a] = std::max<int64_t>(centre[a] - n[a] / 2, 0);
    hi[a] = std::min<int64_t>(centre[a] + n[a] / 2 + n[a] % 2 - 1, dims[a] - 1);
  }
  for (int64_t k = lo[2]; k <= hi[2]; ++k)
    for (int64_t j = lo[1]; j <= hi[1]; ++j)
      for (int64_t i = lo[0]; i <= hi[0]; ++i) {
        uint8_t& byte = d.controlVolume[static_cast<std::size_t>(4 * DCMData_voxelIndex(d, i, j, k) + channel)];
        // Only untagged bytes take the value, so brushing never overwrites an existing tag.
        if (byte == 0) byte = value;
      }
}

void ControlVolume::setTag(unsigned int x, unsigned int y, unsigned int z, unsigned int channel, unsigned char value) {
  // Only TAG_PAINTED uses the fixed 3 mm brush; every other value uses the user's brushSize, which
  // is 0 (one voxel) until setBrushSize is called.
  brushTag(x, y, z, channel, value, value == TAG_PAINTED ? kPaintBrushSize : brushSize);
}

void ControlVolume::setLayerTag(unsigned int x, unsigned int y, unsigned int z, unsigned int channel,
                                unsigned char value) {
  brushTag(x, y, z, channel, value, kLayerFootprint);
}

bool ControlVolume::voxelOf(const Point3D& p, int64_t* i, int64_t* j, int64_t* k) const {
  if (!volumeData) return false;
  const float v[3] = {volumeData->width * p.x, volumeData->height * p.y, volumeData->depth * p.z};
  int64_t out[3];
  for (int a = 0; a < 3; ++a) {
    // Far outside the volume (or not a number): no voxel at all.
    if (!(std::fabs(v[a]) < 1.0e9f)) return false;
    // The 1e9 bound checked above keeps this float-to-int64 conversion defined. Truncation maps
    // 0.5 on width 256 to voxel 128 and a slightly negative coordinate to 0.
    out[a] = static_cast<int64_t>(v[a]);
  }
  *i = out[0];
  *j = out[1];
  *k = out[2];
  return true;
}

void ControlVolume::setTag(const Point3D& p, unsigned int channel, unsigned char value) {
  int64_t i, j, k;
  if (voxelOf(p, &i, &j, &k)) brushTag(i, j, k, channel, value, value == TAG_PAINTED ? kPaintBrushSize : brushSize);
}

void ControlVolume::setTagCursor3D(const Point3D& p, unsigned int channel, unsigned char value) {
  int64_t i, j, k;
  if (channel > 3 || taggableVoxels() == 0 || !voxelOf(p, &i, &j, &k)) return;
  _DCMDataStruct& d = *volumeData;
  // The block covers i-1..i on each axis, so it lies on the low side of p's voxel; cells outside
  // the grid are skipped, not clamped.
  for (int64_t z = k - 1; z <= k; ++z)
    for (int64_t y = j - 1; y <= j; ++y)
      for (int64_t x = i - 1; x <= i; ++x) {
        if (x < 0 || y < 0 || z < 0 || x >= d.width || y >= d.height || z >= d.depth) continue;
        d.controlVolume[static_cast<std::size_t>(4 * DCMData_voxelIndex(d, x, y, z) + channel)] = value;
      }
}

void ControlVolume::replaceTag(unsigned char channel, unsigned char from, unsigned char to) {
  const int64_t voxels = taggableVoxels();
  // An unusable record gives 0 voxels, so the loop does nothing then.
  if (channel > 3) return;
  for (int64_t v = 0; v < voxels; ++v) {
    uint8_t& byte = volumeData->controlVolume[static_cast<std::size_t>(4 * v + channel)];
    if (byte == from) byte = to;
  }
}

void ControlVolume::clearControlVolume(unsigned char channel, unsigned char value) {
  const int64_t voxels = taggableVoxels();
  // A channel above 3 skips the clearing but still uploads below.
  if (channel <= 3) {
    for (int64_t v = 0; v < voxels; ++v) {
      uint8_t& byte = volumeData->controlVolume[static_cast<std::size_t>(4 * v + channel)];
      if (value == 0 || byte == value) byte = 0;
    }
  }
  LoadControlVolume();
}

bool ControlVolume::LoadControlVolume() {
  // Without an uploader or a record there is nothing to upload, and this counts as success.
  if (!uploader || !volumeData) return true;
  return uploader->uploadControlVolume(*volumeData, textureID);
}

bool ControlVolume_isMarkTag(uint8_t tag) {
  // TAG_PAINTED, TAG_ERASED and TAG_ERASING are not marks.
  return tag == TAG_POR || tag == TAG_POI || tag == TAG_LINE || tag == TAG_SPHERE;
}
