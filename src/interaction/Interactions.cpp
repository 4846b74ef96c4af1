#include "interaction/Interactions.h"

#include <algorithm>
#include <string>

#include "data/DCMDataStruct.h"

_IntParams Interactions::intParams;
_FloatParams Interactions::floatParams;
_RenderVars Interactions::renderVars;
_LensVars Interactions::lensVars;
_ProbeVars Interactions::probeVars;

namespace {

void noMeshToFree(Mesh*) {}

bool isSliceKind(int kind) { return kind >= SAGITTAL && kind <= AXIAL; }
bool isViewKind(int kind) { return kind >= SAGITTAL && kind <= VOLUME3D; }

// dx/width + dy/height + dz/depth, or 0 when a dimension is missing.
float spacingPerSlice(const _DCMDataStruct& d) {
  if (d.width <= 0 || d.height <= 0 || d.depth <= 0) return 0.0f;
  return d.dx / d.width + d.dy / d.height + d.dz / d.depth;
}

void setSwitch(int32_t* triple, int i, bool b) {
  if (i >= 0 && i < 3) triple[i] = b ? 1 : 0;
}

}  // namespace

int Interactions_sliceCount(const _DCMDataStruct* data, int kind) {
  if (!data) return 0;
  switch (kind) {
    case SAGITTAL: return std::max(0, data->depth);
    case CORONAL: return std::max(0, data->width);
    case AXIAL: return std::max(0, data->height);
    default: return 0;
  }
}

void Interactions::resetStaticParams(const _DCMDataStruct& data) {
  floatParams.orthoLeft = -0.6f;
  floatParams.orthoRight = 0.6f;
  floatParams.orthoBottom = -0.6f;
  floatParams.orthoTop = 0.6f;
  floatParams.orthoNear = -3.0f;
  floatParams.orthoFar = 3.0f;
  intParams = _IntParams();
  renderVars.useCursor3D = false;
  renderVars.useSelTF = false;
  renderVars.flipPlaneSide1 = false;
  lensVars.useLens = false;
  lensVars.lensComposition = false;
  probeVars.useProbe3D = false;
  probeVars.selectionGeometryVisible = false;
  floatParams.stepSize = spacingPerSlice(data) / 3.0f;
}

void Interactions::setDrawPlaneSide1(int i, bool b) { setSwitch(intParams.drawPlaneSide1, i, b); }
void Interactions::setDrawPlaneSide2(int i, bool b) { setSwitch(intParams.drawPlaneSide2, i, b); }
void Interactions::setClippingPlaneSide1(int i, bool b) { setSwitch(intParams.clippingPlaneSide1, i, b); }
void Interactions::setClippingPlaneSide2(int i, bool b) { setSwitch(intParams.clippingPlaneSide2, i, b); }

Interactions::Interactions(_DCMDataStruct* data) : volumeData(data), mesh(nullptr, &noMeshToFree) {
  trackball.reset();
  Matrix_loadIdentity(&rotationMatrix);
  if (data) {
    displaceOffset = spacingPerSlice(*data) / 6.0f;
    voxelSizeInMM = (data->dx + data->dy + data->dz) / 3.0f;
  }
}

Interactions::~Interactions() = default;

void Interactions::LoadInteractionVolume(_DCMDataStruct* data) {
  if (!data) return;
  volumeDims[0] = data->width;
  volumeDims[1] = data->height;
  volumeDims[2] = data->depth;
  voxelCount = volumeDims[0] * volumeDims[1] * volumeDims[2];
}

void Interactions::setMesh(MeshPtr newMesh) { mesh = std::move(newMesh); }

// --- registration ----------------------------------------------------------

void Interactions::setCanvas(int kind, CanvasView* canvas) {
  if (kind >= SAGITTAL && kind <= CANVAS_TF) canvases[kind] = canvas;
}

void Interactions::setScrollBar(int kind, ScrollBarView* scrollBar) {
  if (isSliceKind(kind)) scrollBars[kind] = scrollBar;
}

ScrollBarView* Interactions::getScrollBar(int kind) const { return isSliceKind(kind) ? scrollBars[kind] : nullptr; }

void Interactions::setStaticText(int kind, TextFieldView* position, TextFieldView* count) {
  if (!isSliceKind(kind)) return;
  slicePositionText[kind] = position;
  sliceCountText[kind] = count;
}

void Interactions::initSliceScrollBars() {
  for (int kind = SAGITTAL; kind <= AXIAL; ++kind) {
    const int count = Interactions_sliceCount(volumeData, kind);
    if (scrollBars[kind]) scrollBars[kind]->setScrollbar(0, 0, count, 0);
    if (sliceCountText[kind]) sliceCountText[kind]->setValue(std::to_string(count));
  }
}

int Interactions::getSliceRange(int kind) const {
  if (!isSliceKind(kind)) return 0;
  if (scrollBars[kind]) return scrollBars[kind]->getRange();
  return Interactions_sliceCount(volumeData, kind);
}

// --- hand-back ---------------------------------------------------------------

void Interactions::setModelViewMatrix(int kind, const float* matrix) {
  if (isViewKind(kind) && matrix) std::copy(matrix, matrix + 16, modelViewMatrix[kind]);
}

void Interactions::setProjectionMatrix(int kind, const float* matrix) {
  if (isViewKind(kind) && matrix) std::copy(matrix, matrix + 16, projectionMatrix[kind]);
}

void Interactions::setViewport(int kind, const int* values) {
  if (isViewKind(kind) && values) std::copy(values, values + 4, viewport[kind]);
}

const float* Interactions::getModelViewMatrix(int kind) const {
  return isViewKind(kind) ? modelViewMatrix[kind] : nullptr;
}

const float* Interactions::getProjectionMatrix(int kind) const {
  return isViewKind(kind) ? projectionMatrix[kind] : nullptr;
}

const int* Interactions::getViewport(int kind) const { return isViewKind(kind) ? viewport[kind] : nullptr; }

bool Interactions::setDepthBuffer(int kind, const float* depth, int width, int height) {
  if (!isViewKind(kind) || !depth || width <= 0 || height <= 0) return false;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels > kMaxDepthPixels) return false;
  depthBuffers[kind].assign(depth, depth + pixels);
  depthWidth[kind] = width;
  depthHeight[kind] = height;
  return true;
}

bool Interactions::getDepth(int kind, int column, int row, float* depth) const {
  if (!isViewKind(kind) || column < 0 || row < 0 || column >= depthWidth[kind] || row >= depthHeight[kind])
    return false;
  *depth = depthBuffers[kind][static_cast<std::size_t>(row) * depthWidth[kind] + column];
  return true;
}

int Interactions::getDepthBufferWidth(int kind) const { return isViewKind(kind) ? depthWidth[kind] : 0; }
int Interactions::getDepthBufferHeight(int kind) const { return isViewKind(kind) ? depthHeight[kind] : 0; }

// --- view transformation -------------------------------------------------------

float Interactions::getTranslation(int axis) const { return (axis >= 0 && axis < 3) ? translation[axis] : 0.0f; }

void Interactions::resetTransformations() {
  for (float& c : floatParams.cursorPosition) c = 0.0f;
  interactionMode = INTERACTION_TRANSFORMATION;
  queryToolType = QUERY_NONE;
  keyPressedZ = keyPressedE = keyPressedP = keyPressedM = false;

  for (int a = 0; a < 3; ++a) {
    const float corner = volumeData ? volumeData->normalizedExtent[a] : 0.0f;
    floatParams.cursor3DPosition[a] = corner;
    probeVars.probe3DPosition[a] = corner;
    lensVars.lensPosition[a] = 0.0f;
    lensVars.focalPoint[a] = 0.0f;
  }
  probeVars.probeRadius = 0.2f;
  lensVars.lensRadius = 0.2f;
  lensVars.lensDepth = 0.0f;
  lensVars.lensZooming = 0.0f;

  // Each plane starts on the middle slice along its own axis.
  for (int kind = SAGITTAL; kind <= AXIAL; ++kind)
    setSlicingPlanePosition(kind, Interactions_sliceCount(volumeData, kind) / 2);

  for (float& t : translation) t = 0.0f;
  scale = 1.0f;

  if (staticTextCursor3DPosInfo) staticTextCursor3DPosInfo->show(false);
  if (staticTextCursor3DDataValue) staticTextCursor3DDataValue->show(false);

  // The orientation of setBackVolumeSide, with the trackball in the same
  // state so that the next drag continues from it.
  Matrix_loadIdentity(&rotationMatrix);
  rotationMatrix.m[0] = 0.0f;
  rotationMatrix.m[2] = 1.0f;
  rotationMatrix.m[8] = -1.0f;
  rotationMatrix.m[10] = 0.0f;
  float axis[3] = {0.0f, 1.0f, 0.0f};
  trackball.rotateQuaternion(axis, 90.0f);
}

void Interactions::applyRotation() {
  float m[4][4];
  trackball.buildRotMatrix(m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rotationMatrix.m[4 * r + c] = m[r][c];
}

void Interactions::rotateTo(float* axis, float degrees) {
  trackball.rotateQuaternion(axis, degrees);
  applyRotation();
}

void Interactions::rotateTo(float* axis1, float degrees1, float* axis2, float degrees2) {
  trackball.rotateQuaternion(axis1, degrees1, axis2, degrees2);
  applyRotation();
}

void Interactions::setFrontVolumeSide() {
  float y[3] = {0, 1, 0};
  rotateTo(y, -90.0f);
}

void Interactions::setBackVolumeSide() {
  float y[3] = {0, 1, 0};
  rotateTo(y, 90.0f);
}

void Interactions::setRightVolumeSide() {
  float y1[3] = {0, 1, 0}, y2[3] = {0, 1, 0};
  rotateTo(y1, 90.0f, y2, 90.0f);
}

void Interactions::setLeftVolumeSide() {
  float y1[3] = {0, 1, 0}, y2[3] = {0, 1, 0};
  rotateTo(y1, 90.0f, y2, -90.0f);
}

void Interactions::setTopVolumeSide() {
  float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  rotateTo(x, -90.0f, y, 90.0f);
}

void Interactions::setBottomVolumeSide() {
  float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  rotateTo(x, 90.0f, y, 90.0f);
}

// --- redraw ------------------------------------------------------------------------

void Interactions::refresh(CanvasView* canvas) {
  if (canvas) canvas->refresh();
}

void Interactions::RefreshCanvas(int which) {
  if (which == 3) {
    refresh(canvases[VOLUME3D]);
    refresh(canvases[AXIAL]);
    refresh(canvases[SAGITTAL]);
    refresh(canvases[CORONAL]);
  } else if (which == 4) {
    refresh(canvases[CANVAS_TF]);
  }
}

// --- slice planes ----------------------------------------------------------------

void Interactions::showPlaneIndex(int kind, int index) {
  const int range = getSliceRange(kind);
  if (slicePositionText[kind]) slicePositionText[kind]->setValue(std::to_string(index));
  if (sliceCountText[kind]) sliceCountText[kind]->setValue(std::to_string(range));
  if (scrollBars[kind]) scrollBars[kind]->setThumbPosition(index);
  // A plane without slices has no position; keep it defined.
  floatParams.cursorPosition[kind] = range > 0 ? static_cast<float>(index) / static_cast<float>(range) : 0.0f;
}

void Interactions::setSlicingPlanePosition(int kind, int index) {
  if (!isSliceKind(kind)) {
    refresh(canvases[VOLUME3D]);
    return;
  }
  if (kind == AXIAL && canvases[AXIAL]) canvases[AXIAL]->makeCurrent();
  showPlaneIndex(kind, index);
  refresh(canvases[kind]);
  refresh(canvases[VOLUME3D]);
}

void Interactions::setPlanePosition(int kind, int index) {
  if (isSliceKind(kind)) showPlaneIndex(kind, index);
  RefreshCanvas(3);
}
