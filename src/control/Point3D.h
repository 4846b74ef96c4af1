// The point record exchanged by the interaction tools, the control volume and
// the reformatting mesh (the mesh hangs one on every vertex).
#pragma once

#include <cstdint>

struct Point3D {
  uint16_t i = 0;  // voxel indices
  uint16_t j = 0;
  uint16_t k = 0;
  float x = 0.0f;  // texture coordinates, 0..1 along width, height, depth
  float y = 0.0f;
  float z = 0.0f;
  float nx = 0.0f;  // normal
  float ny = 0.0f;
  float nz = 0.0f;
  uint8_t flag = 0;  // marker of the curvilinear tool
};
