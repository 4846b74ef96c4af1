/*
 * Keeps the interaction state of the three slice views, the 3D view and the transfer-function
 * canvas, and turns mouse, wheel and key events into slice-plane moves, trackball turns, tool
 * placement, tagging and painting. Views register their canvases, scroll bars and text fields, and
 * hand back their matrices, viewports and depth images; picks then un-project a depth from that
 * copy into object and texture coordinates. Slice indices pass through showPlaneIndex into the
 * static shader parameters, and setSlicingPlanePosition drags an active cursor or probe along with
 * them. Edits go to the control volume, which then reloads, and RefreshCanvas(3) redraws the four
 * views; a turn sets lensPlacementPending, which the next 3D depth hand-back consumes.
 */
#include "interaction/Interactions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "data/Progress.h"
#include "interaction/InteractionMath.h"
#include "mesh/Curvilinear.h"
#include "tf/TransferFunctionModel.h"

// The parameter blocks are static, so every Interactions object shares them, and resetStaticParams
// and the plane setters change what the renderer reads for all views at once.
_IntParams Interactions::intParams;
_FloatParams Interactions::floatParams;
_RenderVars Interactions::renderVars;
_LensVars Interactions::lensVars;
_ProbeVars Interactions::probeVars;

namespace {

// Slice kinds are 0 to 2; view kinds add VOLUME3D (3), which indexes the per-view matrix, viewport
// and depth arrays. CANVAS_TF (4) is neither.
bool isSliceKind(int kind) { return kind >= SAGITTAL && kind <= AXIAL; }
bool isViewKind(int kind) { return kind >= SAGITTAL && kind <= VOLUME3D; }

// dx/width + dy/height + dz/depth, or 0 when a dimension is missing.
float spacingPerSlice(const _DCMDataStruct& d) {
  // Guards the three divisions. For a 256 x 256 x 100 volume with spacing 1.0, the sum is 1/256 +
  // 1/256 + 1/100, about 0.0178.
  if (d.width <= 0 || d.height <= 0 || d.depth <= 0) return 0.0f;
  return d.dx / d.width + d.dy / d.height + d.dz / d.depth;
}

// Writes 1 or 0 into one slot of a per-plane-kind triple; an index outside 0..2 leaves the triple
// unchanged.
void setSwitch(int32_t* triple, int i, bool b) {
  if (i >= 0 && i < 3) triple[i] = b ? 1 : 0;
}

}  // namespace

// Each plane kind counts the slices along its own axis, matching Planes_axisOf: sagittal steps
// through depth (z), coronal through width (x) and axial through height (y). A negative dimension
// counts as 0; a null volume or any other kind gives 0.
int Interactions_sliceCount(const _DCMDataStruct* data, int kind) {
  if (!data) return 0;
  switch (kind) {
    case SAGITTAL:
      return std::max(0, data->depth);
    case CORONAL:
      return std::max(0, data->width);
    case AXIAL:
      return std::max(0, data->height);
    default:
      return 0;
  }
}

// Restores the static state for a newly loaded volume: the orthographic box, every plane switch
// and sampleValue (by reassigning _IntParams), the tool flags, and the lens and probe sizes.
// Cursor and probe positions, cursorPosition, depthSlicing, noiseThreshold and shading keep their
// values.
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
  // The sizes the query-tools frame's sliders start with; the view reset
  // keeps whatever the sliders set later.
  probeVars.probeRadius = kInitialToolRadius;
  lensVars.lensRadius = kInitialToolRadius;
  lensVars.lensZooming = 0.0f;
  lensVars.lensDepth = 0.0f;
  for (int a = 0; a < 3; ++a) {
    lensVars.lensPosition[a] = 0.0f;
    lensVars.focalPoint[a] = 0.0f;
  }
  // The step size is a third of the summed per-slice spacing. It is 0 when any dimension is
  // missing.
  floatParams.stepSize = spacingPerSlice(data) / 3.0f;
}

void Interactions::setDrawPlaneSide1(int i, bool b) { setSwitch(intParams.drawPlaneSide1, i, b); }
void Interactions::setDrawPlaneSide2(int i, bool b) { setSwitch(intParams.drawPlaneSide2, i, b); }
void Interactions::setClippingPlaneSide1(int i, bool b) { setSwitch(intParams.clippingPlaneSide1, i, b); }
void Interactions::setClippingPlaneSide2(int i, bool b) { setSwitch(intParams.clippingPlaneSide2, i, b); }

// Starts from the identity rotation and writes text to standard output. displaceOffset is half the
// step size that resetStaticParams derives from the same volume. With no volume, displaceOffset
// and voxelSizeInMM keep their member defaults.
Interactions::Interactions(_DCMDataStruct* data) : volumeData(data), output(&std::cout) {
  trackball.reset();
  Matrix_loadIdentity(&rotationMatrix);
  if (data) {
    displaceOffset = spacingPerSlice(*data) / 6.0f;
    voxelSizeInMM = (data->dx + data->dy + data->dz) / 3.0f;
  }
}

Interactions::~Interactions() = default;

// Caches the dimensions and their product for later use. A null volume leaves the previous values
// in place.
void Interactions::LoadInteractionVolume(_DCMDataStruct* data) {
  if (!data) return;
  volumeDims[0] = data->width;
  volumeDims[1] = data->height;
  volumeDims[2] = data->depth;
  voxelCount = volumeDims[0] * volumeDims[1] * volumeDims[2];
}

// --- registration ----------------------------------------------------------

void Interactions::setCanvas(int kind, CanvasView* canvas) {
  // Kinds 0 to 4 cover the three slice views, the 3D view and the transfer-function canvas; other
  // kinds are ignored.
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

// Gives each registered bar the kind's slice count and shows that count in its text field. Without
// a volume both are 0.
void Interactions::initSliceScrollBars() {
  for (int kind = SAGITTAL; kind <= AXIAL; ++kind) {
    const int count = Interactions_sliceCount(volumeData, kind);
    if (scrollBars[kind]) scrollBars[kind]->setScrollbar(0, 1, count, 0);
    if (sliceCountText[kind]) sliceCountText[kind]->setValue(std::to_string(count));
  }
}

// A registered bar's range takes precedence over the volume's slice count, so the bar decides the
// valid plane indices whenever it exists.
int Interactions::getSliceRange(int kind) const {
  if (!isSliceKind(kind)) return 0;
  if (scrollBars[kind]) return scrollBars[kind]->getRange();
  return Interactions_sliceCount(volumeData, kind);
}

// --- hand-back ---------------------------------------------------------------

void Interactions::setModelViewMatrix(int kind, const float* matrix) {
  // Copies exactly 16 values. A null matrix or a kind outside 0..3 leaves the stored matrix, so
  // picks always use whatever was handed back last.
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

// Keeps a width x height copy of a view's depth for later picks. The pixel count is formed in 64
// bits so that it can be compared with kMaxDepthPixels before anything is allocated; a larger
// image is refused and the old copy stays.
bool Interactions::setDepthBuffer(int kind, const float* depth, int width, int height) {
  if (!isViewKind(kind) || !depth || width <= 0 || height <= 0) return false;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels > kMaxDepthPixels) return false;
  depthBuffers[kind].assign(depth, depth + pixels);
  // A fresh 3D copy clears the staleness flag that pickDepth and MakeMeshFromPaintedSamples check
  // before reading depth.
  if (kind == VOLUME3D) depth3DStale = false;
  depthWidth[kind] = width;
  depthHeight[kind] = height;
  // A placement deferred by a turn runs only here, because placing the lens needs the depth of the
  // view after the turn. If another tool is active, the request is simply dropped.
  if (kind == VOLUME3D && lensPlacementPending) {
    lensPlacementPending = false;
    if (queryToolType == QUERY_LENS) {
      // The view turned without a drag (reset, side buttons): the lens
      // moves to the surface at the centre of the view now drawn.
      placeLensAtViewCentre();
      RefreshCanvas(3);
    }
  }
  return true;
}

void Interactions::setDepthBufferStale(int kind) {
  if (kind == VOLUME3D) depth3DStale = true;
}

// The copy is stored row-major with depthWidth columns, row 0 at the bottom. A request outside the
// copied size fails, so a copy smaller than the viewport has no depth at its missing pixels.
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

// Puts the views back to their start. Slice cursors are zeroed, held keys released, cursor and
// probe centred, planes moved to their middle slices (index 50 of 100, index 3 of 7), translation
// set to 0 and scale to 1, slice views refitted, and the rotation set to the back side.
void Interactions::resetTransformations() {
  for (float& c : floatParams.cursorPosition) c = 0.0f;
  releaseHeldKeys();

  // Cursor and probe start in the middle of the volume. The interaction
  // mode, the active tool and the tool sizes stay as the controls show them.
  for (int a = 0; a < 3; ++a) {
    // For a normalised extent of (1, 1, 0.5) the centre is (0.5, 0.5, 0.25). Without a volume it
    // is the origin.
    const float centre = volumeData ? 0.5f * volumeData->normalizedExtent[a] : 0.0f;
    floatParams.cursor3DPosition[a] = centre;
    probeVars.probe3DPosition[a] = centre;
  }

  // Each plane starts on the middle slice along its own axis; an active
  // cursor or probe follows the planes onto the slice grid.
  for (int kind = SAGITTAL; kind <= AXIAL; ++kind)
    setSlicingPlanePosition(kind, Interactions_sliceCount(volumeData, kind) / 2);

  for (float& t : translation) t = 0.0f;
  scale = 1.0f;
  resetSliceViews();

  const bool cursor = queryToolType == QUERY_CURSOR3D, probe = queryToolType == QUERY_PROBE;
  if (cursor) {
    DualDomainUpdateTF(floatParams.cursor3DPosition);
    DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", floatParams.cursor3DPosition);
  } else if (probe) {
    DisplayProbePos3D("Probe 3D=", probeVars.probe3DPosition);
  }
  if (staticTextCursor3DPosInfo) staticTextCursor3DPosInfo->show(cursor || probe);
  if (staticTextCursor3DDataValue) staticTextCursor3DDataValue->show(cursor);

  // The orientation of setBackVolumeSide, with the trackball in the same
  // state so that the next drag continues from it.
  Matrix_loadIdentity(&rotationMatrix);
  rotationMatrix.m[0] = 0.0f;
  rotationMatrix.m[2] = 1.0f;
  rotationMatrix.m[8] = -1.0f;
  rotationMatrix.m[10] = 0.0f;
  float axis[3] = {0.0f, 1.0f, 0.0f};
  // The trackball gets its turn without applyRotation. rotationMatrix therefore keeps the entries
  // written above until the next drag or side button rebuilds it from the trackball.
  trackball.rotateQuaternion(axis, 90.0f);
  // The lens goes to the centre of the new view once it has been drawn.
  lensPlacementPending = true;
}

// Copies the trackball's 4 x 4 rotation into rotationMatrix, placing element (r, c) at index 4r +
// c. Every rotation path calls this after changing the trackball, which keeps the two in step.
void Interactions::applyRotation() {
  float m[4][4];
  trackball.buildRotMatrix(m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rotationMatrix.m[4 * r + c] = m[r][c];
}

// Each programmatic turn marks a lens placement as pending. setDepthBuffer acts on it only when
// the lens is the active tool.
void Interactions::rotateTo(float* axis, float degrees) {
  trackball.rotateQuaternion(axis, degrees);
  applyRotation();
  lensPlacementPending = true;
}

void Interactions::rotateTo(float* axis1, float degrees1, float* axis2, float degrees2) {
  trackball.rotateQuaternion(axis1, degrees1, axis2, degrees2);
  applyRotation();
  lensPlacementPending = true;
}

void Interactions::turnAboutVerticalAxis(float degrees) {
  float y[3] = {0, 1, 0};
  trackball.spin(y, degrees);
  applyRotation();
  lensPlacementPending = true;
}

// Takes a saved trackball and matrix as they are, without rebuilding one from the other, so the
// caller must pass a matching pair.
void Interactions::restoreRotation(const Trackball& rotation, const _Matrix16& matrix) {
  trackball = rotation;
  rotationMatrix = matrix;
  lensPlacementPending = true;
}

// Each wheel event adds or subtracts 0.1. From 1.0, about nine steps down reach kMinScale and
// ninety up reach kMaxScale; further steps stay at the bound.
void Interactions::incrementScale(float d) { scale = Interactions_clampScale(scale + d); }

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

// 3 redraws the 3D view and the three slice views; 4 redraws only the transfer-function canvas;
// any other value does nothing. Unregistered canvases are skipped.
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
  // Updates every display of one plane: the position and count texts, the scroll thumb, planeIndex
  // and the shader's cursorPosition, so index 25 of a range of 100 gives 0.25. The kind must be
  // 0..2, because the arrays are indexed without a check.
  const int range = getSliceRange(kind);
  if (slicePositionText[kind]) slicePositionText[kind]->setValue(std::to_string(index));
  if (sliceCountText[kind]) sliceCountText[kind]->setValue(std::to_string(range));
  if (scrollBars[kind]) scrollBars[kind]->setThumbPosition(index);
  planeIndex[kind] = index;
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
  // The active tool follows the plane along the plane's axis.
  const int axis = Planes_axisOf(kind);
  const float factor = volumeData ? volumeData->inverseExtent[axis] : 0.0f;
  if (factor > 0.0f && (queryToolType == QUERY_CURSOR3D || queryToolType == QUERY_PROBE)) {
    // cursorPosition is index / range, and dividing by inverseExtent turns it into a normalised
    // object coordinate. Index 25 of 100 on an axis with inverseExtent 2 gives 0.25 / 2 = 0.125.
    const float f = floatParams.cursorPosition[kind];
    if (queryToolType == QUERY_CURSOR3D) {
      floatParams.cursor3DPosition[axis] = f / factor;
      DualDomainUpdateTF(floatParams.cursor3DPosition);
      DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", floatParams.cursor3DPosition);
    } else {
      probeVars.probe3DPosition[axis] = f / factor;
      DisplayProbePos3D("Probe 3D=", probeVars.probe3DPosition);
    }
  }
  // Only the views whose picture changes: the plane's own slice view; with a
  // tool that follows, the marks and the probe's colouring in every slice
  // view and the tool in the 3D view; the 3D view when it draws or clips by
  // this plane.
  const bool toolMoved = factor > 0.0f && (queryToolType == QUERY_CURSOR3D || queryToolType == QUERY_PROBE);
  const bool marksMoved = toolMoved && (renderVars.useCursor3D || probeVars.useProbe3D);
  for (int other = SAGITTAL; other <= AXIAL; ++other)
    if (other == kind || marksMoved) refresh(canvases[other]);
  // The 3D view is skipped when the tool stayed put and none of this plane's draw or clip switches
  // is on.
  if (toolMoved || planeShownIn3D(kind)) refresh(canvases[VOLUME3D]);
}

// Any one of the four switches of a plane kind makes the 3D picture depend on that plane.
bool Interactions::planeShownIn3D(int kind) {
  if (!isSliceKind(kind)) return false;
  return intParams.drawPlaneSide1[kind] || intParams.drawPlaneSide2[kind] || intParams.clippingPlaneSide1[kind] ||
         intParams.clippingPlaneSide2[kind];
}

// Moves a plane without moving the tool, and redraws all four views whatever changed. movePlanes
// uses this path when the tool must stay where it is.
void Interactions::setPlanePosition(int kind, int index) {
  if (isSliceKind(kind)) showPlaneIndex(kind, index);
  RefreshCanvas(3);
}

// --- picking -------------------------------------------------------------------------

namespace {

// MouseMove runs one at a time: a MouseMove that starts while another is
// still running (a nested event loop under a redraw) returns at once.
bool mouseMoveRunning = false;

// Sets the flag for the lifetime of one MouseMove and clears it on every return path, including
// the early ones.
struct MouseMoveGuard {
  MouseMoveGuard() { mouseMoveRunning = true; }
  ~MouseMoveGuard() { mouseMoveRunning = false; }
};

// Factors of 0 for picks without a volume: each index computed from the pick then comes out as 0.
const float kNoExtent[4] = {0, 0, 0, 0};

}  // namespace

// Finds the depth under window pixel (x, y), with y counted from the top. It fails for background
// (depth 1.0) or a pixel outside the copy. In a 600-high viewport, y = 0 reads row 599 and
// un-projects at yw = 600. The kind must be 0..3, because viewport is read before getDepth checks
// it.
bool Interactions::pickDepth(int kind, int x, int y, double* yw, float* depth) const {
  // Picks read the depth of what the view shows now: after reduced frames
  // the host draws it exactly first (it hands it back through setDepthBuffer).
  if (kind == VOLUME3D && depth3DStale && host) host->renderExactDepth3D();
  const int h = viewport[kind][3];
  // The pixel under the pointer: OpenGL rows count from the bottom, the
  // top row (y = 0) is row h - 1.
  const int row = h - 1 - y;
  float d;
  // A pixel outside the copied image (a view larger than the copy or a copy
  // older than a resize) is background.
  if (!getDepth(kind, x, row, &d) || d == 1.0f) return false;
  // The un-projected point is the pointer's position, in OpenGL window
  // coordinates.
  *yw = h - y;
  *depth = d;
  return true;
}

// Un-projects the pick into object space and scales it by inverseExtent into texture coordinates.
// texture and depthOut are written even when some axis falls outside [0, 1]; the result is then
// false. A NaN coordinate also counts as outside because the test is written negated.
bool Interactions::getFragment3DPosition(int x, int y, float* texture, float* depthOut) const {
  double yw;
  float d;
  if (!volumeData || !pickDepth(VOLUME3D, x, y, &yw, &d)) return false;
  double o[3];
  if (!Picking_unProject(x, yw, d, modelViewMatrix[VOLUME3D], projectionMatrix[VOLUME3D], viewport[VOLUME3D], o))
    return false;
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    texture[a] = static_cast<float>(o[a] * volumeData->inverseExtent[a]);
    if (!(texture[a] >= 0.0f && texture[a] <= 1.0f)) inside = false;
  }
  *depthOut = d;
  return inside;
}

// Only x and y of the un-projected point are kept, in the slice view's own object plane; slicePick
// passes them on as (u, v).
bool Interactions::getFragment2DPosition(int x, int y, float* position, int kind) const {
  double yw;
  float d;
  if (!isSliceKind(kind) || !pickDepth(kind, x, y, &yw, &d)) return false;
  double o[3];
  if (!Picking_unProject(x, yw, d, modelViewMatrix[kind], projectionMatrix[kind], viewport[kind], o)) return false;
  position[0] = static_cast<float>(o[0]);
  position[1] = static_cast<float>(o[1]);
  position[2] = 0.0f;
  return true;
}

// Un-projects a given depth at a pointer position in the 3D view, with y flipped as height - y.
// Unlike pickDepth it needs no depth copy, so it also works over background.
bool Interactions::getWorldCoordinate(int x, int y, float depth, float* object) const {
  double o[3];
  const double yw = static_cast<double>(viewport[VOLUME3D][3]) - y;
  if (!Picking_unProject(x, yw, depth, modelViewMatrix[VOLUME3D], projectionMatrix[VOLUME3D], viewport[VOLUME3D], o))
    return false;
  for (int a = 0; a < 3; ++a) object[a] = static_cast<float>(o[a]);
  return true;
}

bool Interactions::getWindowsCoordinate(const float* object, float* window) const {
  const double in[3] = {object[0], object[1], object[2]};
  double w[3];
  if (!Picking_project(in, modelViewMatrix[VOLUME3D], projectionMatrix[VOLUME3D], viewport[VOLUME3D], w)) return false;
  // Rejects points whose window depth is 0 or less, as well as a NaN depth, before anything is
  // written to window.
  if (!(w[2] > 0.0)) return false;
  for (int a = 0; a < 3; ++a) window[a] = static_cast<float>(w[a]);
  return true;
}

// p carries texture coordinates in [0, 1]. *value stays unchanged when sampling fails.
bool Interactions::getSampleData(const _DCMDataStruct* data, const Point3D& p, int* value) {
  if (!data || !value) return false;
  const float t[3] = {p.x, p.y, p.z};
  return Picking_sampleAt(*data, t, value);
}

// Samples the volume under a point in normalised object coordinates and redraws the
// transfer-function canvas. With extent (1, 1, 0.5) and inverseExtent (1, 1, 2), the point (0.5,
// 0.5, 0.25) samples texture (0.5, 0.5, 0.5). Outside the box sampleValue becomes 0 without a
// redraw; a failed sample keeps the old value.
void Interactions::DualDomainUpdateTF(const float* point) {
  if (volumeData && Picking_insideBox(point, volumeData->normalizedExtent)) {
    Point3D p;
    p.x = point[0] * volumeData->inverseExtent[0];
    p.y = point[1] * volumeData->inverseExtent[1];
    p.z = point[2] * volumeData->inverseExtent[2];
    getSampleData(volumeData, p, &intParams.sampleValue);
    RefreshCanvas(4);
  } else {
    intParams.sampleValue = 0;
  }
}

// --- planes from points and picks ------------------------------------------------

void Interactions::movePlanes(const float* point, bool toolFollows) {
  // Turns one normalised object point into the three plane indices. A point outside the box moves
  // no plane.
  if (!volumeData) return;
  // A copy: the point may be the tool position that the plane moves rewrite.
  const float p[3] = {point[0], point[1], point[2]};
  if (!Picking_insideBox(p, volumeData->normalizedExtent)) return;
  for (int kind : {AXIAL, SAGITTAL, CORONAL}) {
    const int axis = Planes_axisOf(kind);
    // On an axis with inverseExtent 2 and 100 slices, q = 0.25 gives 50 + 0.001, truncated to
    // slice 50. q = 0.5, the far face, gives 100 and is kept at 99.
    const int index = Planes_indexOf(p[axis], volumeData->inverseExtent[axis], getSliceRange(kind));
    if (toolFollows)
      setSlicingPlanePosition(kind, index);
    else
      setPlanePosition(kind, index);
  }
}

// The active cursor or probe follows each plane here; UpdatePlanes moves only the planes.
void Interactions::DualDomainUpdatePlanes(const float* point) { movePlanes(point, true); }

void Interactions::UpdatePlanes(const float* point) { movePlanes(point, false); }

// The registered bar's thumb is authoritative. planeIndex is used only when no bar is registered.
int Interactions::getPlaneIndex(int kind) const {
  if (!isSliceKind(kind)) return 0;
  return scrollBars[kind] ? scrollBars[kind]->getThumbPosition() : planeIndex[kind];
}

// Gathers the ranges and current indices of all three kinds and lets Planes_fromSlicePick replace
// the two planes the pick fixes. An axial pick (view 2) keeps the axial plane and sets sagittal
// from v = z and coronal from u = x. All three then go through setSlicingPlanePosition, so the
// tool follows.
void Interactions::setPlanesFromSlicePick(int view, float u, float v) {
  const float* factors = volumeData ? volumeData->inverseExtent : kNoExtent;
  int ranges[3], thumbs[3], indices[3];
  for (int k = 0; k < 3; ++k) {
    ranges[k] = getSliceRange(k);
    thumbs[k] = getPlaneIndex(k);
  }
  if (!Planes_fromSlicePick(view, u, v, factors, ranges, thumbs, indices)) return;
  for (int kind : {AXIAL, SAGITTAL, CORONAL}) setSlicingPlanePosition(kind, indices[kind]);
}

// --- mouse and keys --------------------------------------------------------------

void Interactions::setCursorShapeTo(CanvasCursorShape shape) {
  // The shape is remembered even when no 3D canvas is registered.
  cursorShape = shape;
  if (canvases[VOLUME3D]) canvases[VOLUME3D]->setCursorShape(shape);
}

// A pick on background, or outside the copied depth, leaves the planes alone.
void Interactions::slicePick(const MouseEventInfo& event, int kind) {
  float position[3];
  if (getFragment2DPosition(event.x, event.y, position, kind)) setPlanesFromSlicePick(kind, position[0], position[1]);
}

const _SliceView& Interactions::getSliceView(int kind) const {
  // A default _SliceView returned for kinds outside 0..2; it is shared by every such call.
  static const _SliceView fit;
  return isSliceKind(kind) ? sliceViews[kind] : fit;
}

void Interactions::showSliceView(int kind) {
  if (!isSliceKind(kind)) return;
  if (sliceViewLabels[kind]) sliceViewLabels[kind]->setLabel(SliceView_caption(sliceViews[kind]));
  refresh(canvases[kind]);
}

// Cancels any pan or window drag in progress and gives each slice view its default state, updating
// its label and redrawing it.
void Interactions::resetSliceViews() {
  sliceGesture = SLICE_GESTURE_NONE;
  for (int kind = SAGITTAL; kind <= AXIAL; ++kind) {
    sliceViews[kind] = _SliceView();
    showSliceView(kind);
  }
}

void Interactions::setSliceViewLabel(int kind, LabelView* label) {
  if (!isSliceKind(kind)) return;
  sliceViewLabels[kind] = label;
  if (label) label->setLabel(SliceView_caption(sliceViews[kind]));
}

void Interactions::setSliceView(int kind, const _SliceView& view) {
  if (!isSliceKind(kind)) return;
  sliceViews[kind] = view;
  showSliceView(kind);
}

// Handles middle-button pan, Control + left window drags and Control-wheel zoom in a slice view.
// True means the event was consumed and the caller does nothing more with it. The event's canvas
// size is preferred over the handed-back viewport. A drag remembers the view it began in, so
// motion in another view is not consumed.
bool Interactions::sliceViewGesture(const MouseEventInfo& event, int kind) {
  if (!isSliceKind(kind) || !volumeData) return false;
  const int w = event.canvasWidth > 0 ? event.canvasWidth : viewport[kind][2];
  const int h = event.canvasHeight > 0 ? event.canvasHeight : viewport[kind][3];
  const float* extent = volumeData->normalizedExtent;
  switch (event.kind) {
    case MOUSE_DOWN:
    case MOUSE_DCLICK:
      if (event.button == MOUSE_BUTTON_MIDDLE) {
        sliceGesture = SLICE_GESTURE_PAN;
      } else if (event.button == MOUSE_BUTTON_LEFT && event.controlDown) {
        sliceGesture = SLICE_GESTURE_WINDOW;
      } else {
        return false;
      }
      sliceGestureKind = kind;
      sliceGestureX = event.x;
      sliceGestureY = event.y;
      return true;
    case MOUSE_MOTION: {
      if (sliceGesture == SLICE_GESTURE_NONE || sliceGestureKind != kind) return false;
      const bool held = sliceGesture == SLICE_GESTURE_PAN ? event.middleDown : event.leftDown;
      if (!held) {
        // The button went up where this view did not see it.
        sliceGesture = SLICE_GESTURE_NONE;
        return false;
      }
      // Deltas are measured from the last motion, not from the press, so each event applies only
      // its own step. A motion without movement still counts as consumed.
      const int dx = event.x - sliceGestureX, dy = event.y - sliceGestureY;
      sliceGestureX = event.x;
      sliceGestureY = event.y;
      if (dx == 0 && dy == 0) return true;
      if (sliceGesture == SLICE_GESTURE_PAN)
        SliceView_pan(&sliceViews[kind], kind, extent, w, h, dx, dy);
      else
        SliceView_windowDrag(&sliceViews[kind], dx, dy,
                             TransferFunction_workspace(volumeData->maxScalarValue).maxValue);
      showSliceView(kind);
      return true;
    }
    // Releasing the other button keeps the gesture alive, but the event is still consumed.
    case MOUSE_UP:
      if (sliceGesture == SLICE_GESTURE_NONE || sliceGestureKind != kind) return false;
      if ((sliceGesture == SLICE_GESTURE_PAN && event.button == MOUSE_BUTTON_MIDDLE) ||
          (sliceGesture == SLICE_GESTURE_WINDOW && event.button == MOUSE_BUTTON_LEFT))
        sliceGesture = SLICE_GESTURE_NONE;
      return true;
    case MOUSE_WHEEL:
      if (!event.controlDown) return false;
      // One notch magnifies or shrinks by a quarter about the pointer.
      SliceView_zoomAt(&sliceViews[kind], kind, extent, w, h, event.x, event.y,
                       event.wheelRotation >= 0 ? 1.25f : 1.0f / 1.25f);
      showSliceView(kind);
      return true;
    default:
      return false;
  }
}

// Slice gestures take the event first. Otherwise the press records the pointer as both previous
// and current position, and a right click in a slice view moves the planes for a cursor or probe.
// In the 3D view a left press starts the trackball and begins an erase, paint or measurement.
void Interactions::MouseDown(const MouseEventInfo& event, int kind) {
  if (sliceViewGesture(event, kind)) return;
  bool tagsChanged = false;
  previousMouseX = currentMouseX = event.x;
  previousMouseY = currentMouseY = event.y;
  const bool pointTool = queryToolType == QUERY_CURSOR3D || queryToolType == QUERY_PROBE;
  if (isSliceKind(kind) && event.button == MOUSE_BUTTON_RIGHT && pointTool) slicePick(event, kind);

  if (kind == VOLUME3D && event.button == MOUSE_BUTTON_LEFT) {
    float nx, ny;
    // The handed-back viewport is preferred; the event's canvas size is used until a viewport has
    // been handed back.
    int w = viewport[VOLUME3D][2], h = viewport[VOLUME3D][3];
    if (w <= 0 || h <= 0) {
      w = event.canvasWidth;
      h = event.canvasHeight;
    }
    if (Interactions_trackballCoordinates(event.x, event.y, w, h, &nx, &ny)) trackball.start(nx, ny);
    float t[3], d;
    switch (interactionMode) {
      case INTERACTION_ERASING:
        // With E held the press marks the brush at the pick; the release commits.
        if (keyPressedE && controlVolume && getFragment3DPosition(event.x, event.y, t, &d)) {
          Point3D p;
          p.x = t[0];
          p.y = t[1];
          p.z = t[2];
          controlVolume->setTag(p, 0, TAG_ERASING);
          tagsChanged = true;
        }
        break;
      case INTERACTION_PAINTING:
        if (host) host->beginPaintFeedback();
        break;
      case INTERACTION_MEASUREMENT:
        if (keyPressedM) tagsChanged = measureAtPick(event.x, event.y);
        break;
      default:
        break;
    }
  }
  if (kind == CANVAS_TF) refresh(canvases[CANVAS_TF]);
  // A press changes what the views show only through new tags; the 3D view
  // redraws to show that the interaction has begun.
  if (tagsChanged)
    RefreshCanvas(3);
  else if (kind == VOLUME3D)
    Refresh3D();
}

// Advances the trackball to the pointer and rebuilds rotationMatrix. In a 400 x 300 view, (300,
// 75) maps to nx = (600 - 400) / 400 = 0.5 and ny = (300 - 150) / 300 = 0.5. The result is false,
// and nothing turns, only when the view has no size.
bool Interactions::rotationStep(int x, int y, int canvasWidth, int canvasHeight) {
  int w = viewport[VOLUME3D][2], h = viewport[VOLUME3D][3];
  if (w <= 0 || h <= 0) {
    w = canvasWidth;
    h = canvasHeight;
  }
  float nx, ny;
  if (!Interactions_trackballCoordinates(x, y, w, h, &nx, &ny)) return false;
  trackball.update(nx, ny);
  // The lens goes to the centre of the turned view once that view has been
  // drawn and handed back its matrices and depth.
  if (queryToolType == QUERY_LENS) lensPlacementPending = true;
  applyRotation();
  return true;
}

// Tags the voxel under the pick as being erased and reloads the control volume; the release turns
// it into TAG_ERASED. Each index is truncated towards zero and keeps its low 16 bits, so width 256
// with t[0] = 0.5 gives i = 128.
bool Interactions::eraseAtPick(int x, int y) {
  float t[3], d;
  if (!controlVolume || !volumeData || !getFragment3DPosition(x, y, t, &d)) return false;
  const unsigned i = static_cast<unsigned>(static_cast<int>(volumeData->width * t[0])) & 0xFFFFu;
  const unsigned j = static_cast<unsigned>(static_cast<int>(volumeData->height * t[1])) & 0xFFFFu;
  const unsigned k = static_cast<unsigned>(static_cast<int>(volumeData->depth * t[2])) & 0xFFFFu;
  controlVolume->setTag(i, j, k, 0, TAG_ERASING);
  controlVolume->LoadControlVolume();
  return true;
}

// Marks the window pixel for the painted curve and has the host draw a line from the last painted
// pixel; that pixel then starts the next segment. A pick on background paints nothing and keeps
// the old segment start.
void Interactions::paintAtPick(int x, int y) {
  float t[3], d;
  if (!getFragment3DPosition(x, y, t, &d)) return;
  curvilinear.markPixel(x, y);
  if (host) host->paintFeedbackLine(currentMouseX, currentMouseY, x, y);
  currentMouseX = x;
  currentMouseY = y;
}

// Stores the pick as the point of the current measurement item. Without a control volume nothing
// is stored and the result is false, even after a successful pick.
bool Interactions::measureAtPick(int x, int y) {
  float t[3], d;
  if (!getFragment3DPosition(x, y, t, &d)) return false;
  Point3D p;  // voxel indices stay 0: the measurement lists use the texture coordinates
  p.x = t[0];
  p.y = t[1];
  p.z = t[2];
  if (!controlVolume) return false;
  controlVolume->setTreePoint(currentTreeItem, p);
  controlVolume->LoadControlVolume();
  return true;
}

// The 3D view may turn first, then acts by interaction mode, then moves the active tool. Slice
// views only handle gestures and right-drag picks.
void Interactions::MouseMove(const MouseEventInfo& event, int kind) {
  if (mouseMoveRunning) return;
  MouseMoveGuard guard;
  const bool pointTool = queryToolType == QUERY_CURSOR3D || queryToolType == QUERY_PROBE;
  if (isSliceKind(kind)) {
    if (sliceViewGesture(event, kind)) return;
    if (pointTool && event.rightDown && event.isDrag()) slicePick(event, kind);
    return;
  }
  if (kind != VOLUME3D) return;

  mouseDrag = event.isDrag();
  // A turn needs a left drag strictly inside the canvas, after a press has recorded a previous
  // position; pointer coordinates of 0, or equal to the width or height, do not turn.
  const bool gateOpen = event.leftDown && mouseDrag && previousMouseX >= 0 && previousMouseY >= 0 && event.x > 0 &&
                        event.x < event.canvasWidth && event.y > 0 && event.y < event.canvasHeight;
  // A rotation redraws the 3D view only; new tags show in every view.
  const bool rotated = gateOpen && interactionMode != INTERACTION_PAINTING && !keyPressedM && !keyPressedE &&
                       rotationStep(event.x, event.y, event.canvasWidth, event.canvasHeight);
  // Redraws once per event: all views when tags changed, else only the 3D view if it turned, else
  // nothing.
  auto redraw = [this, rotated](bool tagsChanged) {
    if (tagsChanged)
      RefreshCanvas(3);
    else if (rotated)
      Refresh3D();
  };

  switch (interactionMode) {
    case INTERACTION_ERASING:
      if (event.isDrag() && event.leftDown && keyPressedE) {
        redraw(eraseAtPick(event.x, event.y));
        setCursorShapeTo(CURSOR_SHAPE_SPRAYCAN);
      } else {
        setCursorShapeTo(CURSOR_SHAPE_ARROW);
        redraw(false);
      }
      break;
    // Painting draws only the host's feedback. The views are redrawn when the release builds the
    // mesh.
    case INTERACTION_PAINTING:
      if (mouseDrag && event.leftDown && keyPressedP) {
        paintAtPick(event.x, event.y);
        setCursorShapeTo(CURSOR_SHAPE_PENCIL);
      }
      break;
    case INTERACTION_MEASUREMENT:
      if (mouseDrag && event.leftDown && keyPressedM) {
        redraw(measureAtPick(event.x, event.y));
        setCursorShapeTo(CURSOR_SHAPE_BULLSEYE);
      } else {
        setCursorShapeTo(CURSOR_SHAPE_ARROW);
        redraw(false);
      }
      break;
    default:
      redraw(false);
      break;
  }

  if (pointTool) {
    currentMouseX = event.x;
    currentMouseY = event.y;
    // While P, M or E is held, the right drag does not move the tool and the cursor shape stays as
    // the mode set it.
    if (keyPressedP || keyPressedM || keyPressedE) return;
    if (event.rightDown && event.isDrag()) {
      moveCursorOrProbe(event);
    } else {
      setCursorShapeTo(CURSOR_SHAPE_ARROW);
    }
  } else if (queryToolType == QUERY_LENS) {
    float t[3], d;
    if (event.rightDown && event.isDrag() && volumeData && getFragment3DPosition(event.x, event.y, t, &d)) {
      // Dividing by inverseExtent turns the texture coordinates back into normalised object
      // coordinates. The focal point is then derived from that position and the zoom.
      for (int a = 0; a < 3; ++a) lensVars.lensPosition[a] = t[a] / volumeData->inverseExtent[a];
      lensVars.lensDepth = d;
      setFocalPoint(lensVars.lensPosition, lensVars.lensZooming, lensVars.focalPoint);
      setCursorShapeTo(CURSOR_SHAPE_BLANK);
      // The lens shows in the 3D view only.
      Refresh3D();
    } else {
      setCursorShapeTo(CURSOR_SHAPE_ARROW);
    }
  }
}

// Ends a paint stroke. The host restores the volume data, the painted pixels become a mesh and
// tags, the mode switches to transformation, the feedback ends and the cursor returns to an arrow.
void Interactions::finishPainting() {
  if (host) host->restoreVolumeData();
  MakeMeshFromPaintedSamples();
  interactionMode = INTERACTION_TRANSFORMATION;
  if (host) host->endPaintFeedback();
  setCursorShapeTo(CURSOR_SHAPE_ARROW);
}

// A left release commits erasing, by asking the control volume to replace TAG_ERASING with
// TAG_ERASED, or finishes painting. Slice views take only gesture releases here.
void Interactions::MouseUp(const MouseEventInfo& event, int kind) {
  if (sliceViewGesture(event, kind)) return;
  if (kind != VOLUME3D) return;
  bool tagsChanged = false;
  if (event.button == MOUSE_BUTTON_LEFT) {
    if (interactionMode == INTERACTION_ERASING) {
      if (controlVolume) {
        controlVolume->replaceTag(0, TAG_ERASING, TAG_ERASED);
        controlVolume->LoadControlVolume();
        tagsChanged = true;
      }
    } else if (interactionMode == INTERACTION_PAINTING) {
      finishPainting();
      tagsChanged = true;
    }
  }
  // The release ends the interaction: the 3D view draws its still frame.
  if (tagsChanged)
    RefreshCanvas(3);
  else
    Refresh3D();
}

// In a slice view each wheel event moves one slice and the tool follows; with Control the zoom
// gesture has already consumed it. From thumb 0 a negative rotation stays at 0, and from 99 of 100
// a positive one stays at 99. In the 3D view each event changes the scale by 0.1.
void Interactions::MouseWheelMoved(const MouseEventInfo& event, int kind) {
  if (sliceViewGesture(event, kind)) return;
  if (isSliceKind(kind)) {
    // The wheel stops at the first and the last slice of the bar.
    setSlicingPlanePosition(kind, Planes_wheelIndex(getPlaneIndex(kind), event.wheelRotation, getSliceRange(kind)));
  } else if (kind == VOLUME3D) {
    // A zoom changes the 3D view only.
    incrementScale(event.wheelRotation >= 0 ? 0.1f : -0.1f);
    Refresh3D();
  }
}

// Prints the four limits the host reports. Without a host, or when the query fails, only a notice
// is printed.
void Interactions::printGpuResources() {
  if (!output) return;
  std::ostream& out = *output;
  out << "/*********GPU Resources*********/" << std::endl;
  int limits[4] = {0, 0, 0, 0};
  if (!host || !host->queryGpuLimits(limits)) {
    out << "GPU limits unavailable" << std::endl;
    return;
  }
  out << "MaxTextureUnits \t: " << limits[0] << std::endl;
  out << "MaxTextureImageUnits \t: " << limits[1] << std::endl;
  out << "MaxTextureCoords \t: " << limits[2] << std::endl;
  out << "MaxColorAttachments \t: " << limits[3] << std::endl;
}

void Interactions::KeyPressed(int keyCode, int kind) {
  if (kind != VOLUME3D) return;
  switch (keyCode) {
    case KEY_CODE_B:
    case KEY_CODE_b:
      if (queryToolType == QUERY_CURSOR3D) moveCursorAlongView(0.01f);
      break;
    case KEY_CODE_F:
    case KEY_CODE_f:
      if (queryToolType == QUERY_CURSOR3D) moveCursorAlongView(-0.01f);
      break;
    case KEY_CODE_E:
      keyPressedE = true;
      break;
    case KEY_CODE_M:
      keyPressedM = true;
      break;
    case KEY_CODE_P:
      keyPressedP = true;
      break;
    case KEY_CODE_Z:
    case KEY_CODE_z:
      keyPressedZ = true;
      break;
    case KEY_CODE_V:
      VoxelizationOfSphere(TAG_SPHERE);
      RefreshCanvas(3);
      break;
    case KEY_CODE_I:
      printGpuResources();
      break;
    default:
      break;
  }
}

void Interactions::KeyReleased(int keyCode, int kind) {
  // A key pressed over the 3D view may be let go over any view: the release
  // ends the gesture wherever it arrives.
  (void)kind;
  switch (keyCode) {
    case KEY_CODE_E:
      keyPressedE = false;
      break;
    case KEY_CODE_M:
      keyPressedM = false;
      break;
    case KEY_CODE_P:
      keyPressedP = false;
      break;
    case KEY_CODE_Z:
    case KEY_CODE_z:
      keyPressedZ = false;
      break;
    default:
      break;
  }
}

// Clears all four held-key flags, so a reset cannot leave a tagging or paint gesture half active.
void Interactions::releaseHeldKeys() { keyPressedE = keyPressedM = keyPressedP = keyPressedZ = false; }

// --- eraser and noise -----------------------------------------------------------------

void Interactions::setNoiseThreshold(unsigned int value) {
  // 12 bits stored with value 2047 give 2047 / 4095, about 0.5. With no bits stored, a 16-bit
  // element divides by 65535. Without a volume the fraction is 0.
  const int bitsStored = volumeData ? volumeData->bitsStored : 0;
  const int elementBits = volumeData ? 8 * static_cast<int>(DCMData_elementSize(*volumeData)) : 0;
  floatParams.noiseThreshold = NoiseThreshold_fraction(value, bitsStored, elementBits);
  RefreshCanvas(3);
}

// --- painting -------------------------------------------------------------------------

void Interactions::ResetInteractionsBuffers() { curvilinear.reset(viewport[VOLUME3D][2], viewport[VOLUME3D][3]); }

// Builds a mesh from the painted pixels with the 3D view's matrices, viewport and depth. The depth
// is offered only when the copy matches the viewport size; otherwise view.depth stays unset. On
// success each returned point is tagged TAG_PAINTED and every view redraws; on failure nothing is
// tagged.
bool Interactions::MakeMeshFromPaintedSamples(std::string* message) {
  const int width = viewport[VOLUME3D][2], height = viewport[VOLUME3D][3];
  SurfaceView view;
  if (depth3DStale && host) host->renderExactDepth3D();
  // The surface lookup reads viewport-wide rows: a copy of another size is unusable.
  if (depthWidth[VOLUME3D] == width && depthHeight[VOLUME3D] == height) {
    view.depth = depthBuffers[VOLUME3D].data();
    view.depthLength = depthBuffers[VOLUME3D].size();
  }
  std::copy(modelViewMatrix[VOLUME3D], modelViewMatrix[VOLUME3D] + 16, view.modelview);
  std::copy(projectionMatrix[VOLUME3D], projectionMatrix[VOLUME3D] + 16, view.projection);
  std::copy(viewport[VOLUME3D], viewport[VOLUME3D] + 4, view.viewport);
  std::vector<Point3D> painted;
  if (!curvilinear.buildMesh(width, height, view, volumeData, displaceOffset, output, &painted, message)) return false;
  if (controlVolume) {
    for (const Point3D& p : painted) controlVolume->setTag(p, 0, TAG_PAINTED);
    controlVolume->LoadControlVolume();
  }
  RefreshCanvas(3);
  return true;
}

// --- curvilinear crop --------------------------------------------------------------

namespace {

// The crop's progress on the gauge of the progress dialog.
class GaugeProgress : public ProgressObserver {
 public:
  // Maps the crop's 64-bit progress onto the gauge's int range. A null gauge turns every call into
  // a no-op.
  explicit GaugeProgress(GaugeView* gauge) : gauge_(gauge) {}
  void begin(const std::string&, int64_t total) override {
    if (gauge_) gauge_->setRange(static_cast<int>(total));
  }
  void step(int64_t done) override {
    if (gauge_) gauge_->setValue(static_cast<int>(done));
  }
  void end() override {}

 private:
  GaugeView* gauge_;
};

}  // namespace

// Cropping runs only while no interaction mode is active. Otherwise the call returns false and
// leaves message untouched.
bool Interactions::ProcessCropping(std::string* message) {
  if (interactionMode != INTERACTION_NONE) return false;
  return CurvilinearSlicing(message);
}

// Crops the volume along the painted mesh. The callback passed to crop updates the progress dialog
// and has the host voxelise the mesh. The control volume reloads only after a successful crop.
bool Interactions::CurvilinearSlicing(std::string* message) {
  GaugeProgress gauge(progressBar);
  const bool cropped = curvilinear.crop(
      volumeData, displaceOffset,
      [this]() {
        if (progressBar) progressBar->update();
        if (host) host->voxelizeMesh();
      },
      &gauge, output, message);
  if (cropped && controlVolume) controlVolume->LoadControlVolume();
  return cropped;
}

void Interactions::ClearInteractionPaintingBuffer() {
  // Resets depthSlicing to 0 together with the mesh and redraws all four views.
  floatParams.depthSlicing = 0.0f;
  curvilinear.clearMesh();
  RefreshCanvas(3);
}

// Stores the new depth and redraws all four views, which read it as a shader parameter.
void Interactions::setDepthOfSlicing(float depth) {
  floatParams.depthSlicing = depth;
  RefreshCanvas(3);
}

// --- measurement forwards -------------------------------------------------------------

void Interactions::addPOR() {
  // Each add makes the new item current, so the next measurement pick goes into it. Without a
  // control volume currentTreeItem is unchanged.
  if (controlVolume) currentTreeItem = controlVolume->addPOR();
}

void Interactions::addPOI() {
  if (controlVolume) currentTreeItem = controlVolume->addPOI();
}

void Interactions::addLINE() {
  if (controlVolume) currentTreeItem = controlVolume->addLINE();
}

// currentTreeItem keeps the removed item's id after the removal.
void Interactions::removeTreePoint() {
  if (!controlVolume) return;
  controlVolume->removeTreeItem(currentTreeItem);
  controlVolume->LoadControlVolume();
}

void Interactions::TreeClick(MeasurementItemId item) {
  currentTreeItem = item;
  // The control volume keeps the same item current and rebuilds the table.
  if (controlVolume) controlVolume->TreeClick(item);
}

void Interactions::setMeasurementsGrid(MeasurementGridView* grid) {
  if (controlVolume) controlVolume->setMeasurementsGrid(grid);
}
