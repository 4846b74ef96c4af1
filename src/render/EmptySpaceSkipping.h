// Empty-space skipping of the 3D view's ray casting. The volume is split into
// blocks of Volume::kBlockSize voxels whose largest values the Volume keeps on
// the GPU; a block is empty when the transfer functions and the noise
// threshold show none of its values and it holds no measurement or sphere
// mark. Each frame the faces between occupied and empty blocks are drawn into
// the entry-point image (nearest and farthest face per pixel) and a stencil of
// the pixels whose ray meets an occupied block; the ray casters start there
// and jump over empty blocks. Off, rays run from the box face through every
// step; the pictures are the same.
#pragma once

#include <cstdint>
#include <vector>

#include "data/DCMDataStruct.h"
#include "render/GLObjects.h"

class ShaderLibrary;
class Volume;

class EmptySpaceSkipping {
 public:
  // For a record and its volume texture (both outlive this object): the
  // value range of the data type, and room for every face of every block so
  // that rebuilding the faces never allocates.
  void init(const _DCMDataStruct* data, Volume* volume);

  void setEnabled(bool on) { enabled = on; }
  bool isEnabled() const { return enabled; }

  // A transfer-function table (0 = A, 1 = B) of `entries` opacities in
  // 0..1 was uploaded; entry k stands for stored value k maxValue /
  // (entries - 1). Notes up to which value it shows nothing.
  void noteTable(int which, const float* alphas, int entries, int maxValue);
  // Reads the record's control volume: notes the blocks holding measurement
  // or sphere marks (they never count as empty) and returns whether any tag
  // in channel 0 or 1 is set.
  bool scanTags();
  // The voxel values changed (new block maxima): marks are raised again and
  // the faces rebuilt at the next frame.
  void volumeChanged();

  // The block grid uniforms of every volume program.
  void setBlockUniforms(const ShaderLibrary& shaders) const;
  // The "emptyUpTo" uniform: the normalised sample value up to which a
  // sample shows nothing, or -1 when skipping is off or every value shows.
  float emptyUpTo(float noiseThreshold) const;
  // Into the bound helper framebuffer: the ray entry image (its colour
  // attachment for entry points) and, when on, the stencil of the occupied
  // pixels. Off, the entry image is cleared so that rays start at the box.
  void drawEntryImage(const ShaderLibrary& shaders, unsigned int entryAttachment, float noiseThreshold);

 private:
  // Largest stored value that shows nothing under the current tables and
  // noise threshold; -1 if none.
  int64_t emptyLimit(float noiseThreshold) const;
  void applyMarkedBlocks();
  void rebuildBlockFaces(int threshold);

  const _DCMDataStruct* data = nullptr;
  Volume* volume = nullptr;
  bool enabled = true;
  float typeMax = 255.0f;
  // Per table: the largest stored value that it shows with zero opacity
  // (-1 if every value shows). Maximum over the stored values and the noise
  // threshold gives the occupancy limit of the blocks.
  int64_t invisibleUpTo[2] = {-1, -1};
  // Blocks (Volume::kBlockSize) holding a measurement or sphere mark, x fastest.
  bool marksPresent = false;
  std::vector<uint8_t> markedBlocks;
  // Faces between occupied and empty blocks, rebuilt when the occupancy
  // threshold changes; the storage is reserved once.
  GLBuffer blockFaceBuffer;
  std::vector<float> blockFaces;
  int blockFaceVertices = 0;
  int blockThreshold = -1;
};
