// Between the interaction state and the renderer: what a frame draws is read
// from Interactions (its view transformation and the five static parameter
// records), and what a drawn view hands back is stored there for picking.
#pragma once

#include <vector>

#include "interaction/Interactions.h"
#include "render/VolumeRenderer.h"

class ControlVolume;

// The view state and shader parameters of one frame of a width x height view.
void RenderFrame_fromInteractions(const Interactions& interactions, int width, int height, _ViewState* view,
                                  _ShaderParams* params);

// Stores a drawn view's matrices and viewport under its canvas kind, and its
// depth image when one was written (depth holds viewport width x height
// values). Returns false if the depth image was not taken.
bool RenderFrame_handBack(Interactions& interactions, int canvasType, const _ViewHandBack& back, const float* depth);

// The voxelization of one crop step: the interaction state's mesh drawn with
// the 3D view's transformation in a width x height view, and channel 1 of the
// control volume tagged with round(255 * slicingDepth) at every voxel under a
// covered pixel, with the crop's own footprint whatever the eraser's brush
// (indices outside the volume are skipped; no upload).
// The depth images (each of 2,000,000 values, more for a larger view) and the
// triangle list are kept from call to call.
class MeshVoxelizer {
 public:
  static constexpr std::size_t kDepthValues = 2000000;
  // False when the renderer could not draw (no offscreen images, no record).
  bool run(VolumeRenderer& renderer, const Interactions& interactions, ControlVolume& controlVolume, int width,
           int height, _VoxelizeStats* stats = nullptr);

 private:
  std::vector<float> triangles;
  std::vector<float> depth[3];
};
