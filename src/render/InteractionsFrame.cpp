/*
 * Bridges the interaction state and the renderer. RenderFrame_fromInteractions fills a frame's
 * view and shader records from Interactions. RenderFrame_handBack stores what a drawn canvas
 * returns. MeshVoxelizer::run builds such a frame, turns the mesh into a triangle list, grows its
 * three reusable depth buffers, and gives the renderer a callback that tags each reported voxel in
 * the control volume.
 */
#include "render/InteractionsFrame.h"

#include <algorithm>

#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "mesh/Curvilinear.h"

void RenderFrame_fromInteractions(const Interactions& in, int width, int height, _ViewState* view,
                                  _ShaderParams* params) {
  const _Matrix16 rotation = in.getRotationMatrix();
  std::copy(rotation.m, rotation.m + 16, view->rotationMatrix);
  view->scale = in.getScale();
  view->translation[0] = in.getTranslation(0);
  view->translation[1] = in.getTranslation(1);
  view->boundingBoxChecked = in.isBoundingBoxChecked();
  view->queryToolType = in.getQueryToolType();
  view->viewportWidth = width;
  view->viewportHeight = height;
  // The five parameter records are static members of Interactions, so they are copied from the
  // class and not from `in`; every frame built here gets the same values.
  params->intParams = Interactions::intParams;
  params->floatParams = Interactions::floatParams;
  params->renderVars = Interactions::renderVars;
  params->lensVars = Interactions::lensVars;
  params->probeVars = Interactions::probeVars;
}

bool RenderFrame_handBack(Interactions& in, int canvasType, const _ViewHandBack& back, const float* depth) {
  in.setModelViewMatrix(canvasType, back.modelViewMatrix);
  in.setProjectionMatrix(canvasType, back.projectionMatrix);
  in.setViewport(canvasType, back.viewport);
  // If no depth image was written, or no buffer was given, the stored depth buffer is left as it
  // is and is only marked stale when the renderer says so.
  if (!back.depthImageWritten || !depth) {
    if (back.depthImageStale) in.setDepthBufferStale(canvasType);
    return false;
  }
  // viewport[2] and viewport[3] are the width and height, so depth must hold at least their
  // product of floats.
  return in.setDepthBuffer(canvasType, depth, back.viewport[2], back.viewport[3]);
}

bool MeshVoxelizer::run(VolumeRenderer& renderer, const Interactions& in, ControlVolume& cv, int width, int height,
                        _VoxelizeStats* stats) {
  const _DCMDataStruct* data = in.getVolumeData();
  if (!data || width <= 0 || height <= 0) return false;
  _ViewState view;
  _ShaderParams params;
  RenderFrame_fromInteractions(in, width, height, &view, &params);
  static const float kTexture[3] = {1.0f, 1.0f, 1.0f};
  if (const Mesh* mesh = in.getMesh())
    Curvilinear_facePositions(*mesh, kTexture, &triangles);
  else
    triangles.clear();
  // The buffers never shrink. For example, a 1920 x 1080 view needs 2,073,600 values, which is
  // more than kDepthValues, so each image grows to that size.
  const std::size_t needed = std::max(kDepthValues, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::vector<float>& image : depth)
    if (image.size() < needed) image.resize(needed);
  // The pointers are taken after the resizing above, because a resize may move the storage.
  float* const images[3] = {depth[0].data(), depth[1].data(), depth[2].data()};
  const unsigned char layer = Curvilinear_layerValue(in.getSlicingDepth());
  const int w = data->width, h = data->height, d = data->depth;
  // An empty triangle list is passed as a null pointer with a count of zero, not as data() of an
  // empty vector.
  return renderer.renderVoxelize(
      view, params, triangles.empty() ? nullptr : triangles.data(), triangles.size() / 3, images, needed,
      [&](int x, int y, int z) {
        // Indices are checked against the volume's signed dimensions before the unsigned casts, so
        // a negative index is skipped instead of wrapping to a huge one.
        if (x < 0 || y < 0 || z < 0 || x >= w || y >= h || z >= d) return;
        cv.setLayerTag(static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z), 1, layer);
      },
      stats);
}
