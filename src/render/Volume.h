// The image volume on the GPU: one 3D texture of one channel on unit 1.
#pragma once

#include <string>

#include "data/DCMDataStruct.h"

class Volume {
 public:
  // Computes the record's extents and uploads the texture. Check ok()
  // afterwards; message() tells why an upload failed.
  Volume(_DCMDataStruct* data, unsigned int textureName);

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

 private:
  _DCMDataStruct* data;
  unsigned int textureName;
  bool uploaded = false;
  int bytesPerVoxel = 0;
  std::string lastMessage;
};
