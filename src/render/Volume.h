// The image volume on the GPU: one 3D texture of one channel on unit 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/DCMDataStruct.h"
#include "render/GLObjects.h"

// With a context current: whether the graphics card can hold the record's
// volume texture (and its control volume, of four bytes per voxel) at all:
// the 3D texture limit and the driver's answer for a texture of that size
// (true for data types that are never uploaded). False with the reason
// otherwise. Needs no texture name and allocates nothing.
bool Volume_checkFits(const _DCMDataStruct& data, std::string* why);

class Volume {
 public:
  // Computes the record's extents and uploads the texture. Check ok()
  // afterwards; message() tells why an upload failed.
  Volume(_DCMDataStruct* data, unsigned int textureName);
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // Uploads the texture again from the record (after the voxel values
  // changed). Returns false, with a message, for records that cannot be
  // rendered: not 8 or 16 bits, empty, a buffer shorter than the dimensions
  // ask for, or dimensions beyond the GPU's 3D texture limit.
  bool LoadImageVolume();

  bool ok() const { return uploaded; }
  const std::string& message() const { return lastMessage; }
  unsigned int getTextureName() const { return textureName; }
  // Bytes the GPU stores per voxel of the uploaded texture (0 if none).
  int gpuBytesPerVoxel() const { return bytesPerVoxel; }

  // The coarse grid of block maxima used to skip empty space (unit 8): edge
  // length of a block in voxels, blocks per axis, texture name.
  static constexpr int kBlockSize = 8;
  const int* getBlockCount() const { return blockCount; }
  unsigned int getBlockTexture() const { return blockTexture.id(); }
  // Largest stored value of each block (dilated by one voxel), x fastest.
  const std::vector<uint16_t>& getBlockMaxima() const { return blockMaximaRaw; }
  // Uploads the block maxima with the blocks flagged in `raised` (one byte
  // per block, x fastest) set to the largest value of the data type; null
  // restores the plain maxima. getBlockMaxima is not changed.
  void raiseBlocks(const std::vector<uint8_t>* raised);

 private:
  _DCMDataStruct* data;
  unsigned int textureName;
  bool uploaded = false;
  int bytesPerVoxel = 0;
  std::string lastMessage;
  GLTexture blockTexture;
  int blockCount[3] = {0, 0, 0};
  std::vector<uint16_t> blockMaximaRaw;

  void uploadBlockMaxima();
};
