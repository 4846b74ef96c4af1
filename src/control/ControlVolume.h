// The control volume: four tag bytes per voxel in the record's
// `controlVolume` array, aligned voxel for voxel with the image. Tools write
// tags here on the processor; the shaders read the uploaded copy. The tag
// arithmetic is plain C++; the upload is done by the GL layer through
// ControlVolumeUploader.
#pragma once

#include <cstdint>

#include "control/Point3D.h"

struct _DCMDataStruct;

// Values of channel 0.
enum ControlTag : unsigned char {
  TAG_NONE = 0,
  TAG_ERASED = 1,
  TAG_PAINTED = 2,
  TAG_POR = 3,
  TAG_POI = 4,
  TAG_LINE = 5,
  TAG_ERASING = 6,
  TAG_SPHERE = 7
};

// The point record exchanged by the interaction tools, the control volume and
// the mesh. x, y, z are texture coordinates (0..1 along width, height, depth).

// A pair of voxel cells.
struct _MeshCell {
  Point3D first;
  Point3D second;
};

// Uploads the whole tag array into the control-volume 3D texture. The GL
// layer implements it; without one, nothing is uploaded.
class ControlVolumeUploader {
 public:
  virtual ~ControlVolumeUploader() = default;
  // Returns false when the upload could not be made.
  virtual bool uploadControlVolume(const _DCMDataStruct& data, unsigned int textureID) = 0;
};

class ControlVolume {
 public:
  // Brush edge in millimetres used while tagging the painted region.
  static constexpr unsigned char kPaintBrushSize = 3;

  // Takes the voxel count from the record and uploads the tags once.
  ControlVolume(_DCMDataStruct* record, unsigned int textureName, ControlVolumeUploader* uploader = nullptr);
  ControlVolume(const ControlVolume&) = delete;
  ControlVolume& operator=(const ControlVolume&) = delete;

  void setUploader(ControlVolumeUploader* uploader) { this->uploader = uploader; }
  unsigned int getTextureID() const { return textureID; }
  // Voxels covered: bufferLength for 8-bit, bufferLength / 2 for 16-bit, 0 otherwise.
  int32_t getVoxelCount() const { return voxelCount; }

  // Brush tagging around voxel (x, y, z): every voxel of the brush box inside
  // the volume whose byte in `channel` is 0 gets `value`; tagged voxels keep
  // their tag. Tagging the painted region (value TAG_PAINTED) uses a 3 mm brush
  // without changing the user's brush size. No upload.
  void setTag(unsigned int x, unsigned int y, unsigned int z, unsigned int channel, unsigned char value);
  // setTag on the voxel of p (trunc(width x), trunc(height y), trunc(depth z)).
  void setTag(const Point3D& p, unsigned int channel, unsigned char value);
  // The eight voxels {i-1, i} x {j-1, j} x {k-1, k} around p's voxel that lie
  // inside the volume get `value`, also over existing tags. No upload.
  void setTagCursor3D(const Point3D& p, unsigned int channel, unsigned char value);
  // Every byte of `channel` equal to `from` becomes `to`. No upload.
  void replaceTag(unsigned char channel, unsigned char from, unsigned char to);
  // value 0: zero the channel everywhere; otherwise zero only the bytes equal
  // to value. Then uploads.
  void clearControlVolume(unsigned char channel, unsigned char value);
  // Hands the whole array to the uploader; true when there is none to call or
  // it succeeded.
  bool LoadControlVolume();

  void setBrushSize(unsigned char size) { brushSize = size; }
  unsigned char getBrushSize() const { return brushSize; }

 private:
  // Voxels that can be tagged: the grid of the record when its dimensions,
  // voxel count and tag array agree, else 0 (nothing is tagged).
  int64_t taggableVoxels() const;
  void brushTag(int64_t x, int64_t y, int64_t z, unsigned int channel, unsigned char value, unsigned char size);
  bool voxelOf(const Point3D& p, int64_t* i, int64_t* j, int64_t* k) const;

  _DCMDataStruct* volumeData;
  unsigned int textureID;
  // Room for the measurement lists (points of reference and interest, lines)
  // and the tree and table they fill; they arrive with the measurement tools.
  int32_t voxelCount = 0;
  unsigned char brushSize = 0;
  ControlVolumeUploader* uploader;
};
