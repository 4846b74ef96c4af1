#include "render/InteractionsFrame.h"

#include <algorithm>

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
  if (!back.depthImageWritten || !depth) return false;
  return in.setDepthBuffer(canvasType, depth, back.viewport[2], back.viewport[3]);
}
