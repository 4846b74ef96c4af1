// The interaction state of the loaded volume: the view transformation of the
// 3D view, what the canvases hand back after each frame (matrices, viewports,
// depth images), the interaction mode and query tool, the slice planes, and
// the widgets it keeps up to date. The painting and crop state lives in its
// CurvilinearSession. Plain C++: widgets are reached through the interfaces
// of ViewBindings.h, each of which may be absent.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "control/MeasurementViews.h"
#include "control/Point3D.h"
#include "interaction/CurvilinearSession.h"
#include "interaction/InteractionEvents.h"
#include "interaction/InteractionParams.h"
#include "interaction/SliceView.h"
#include "interaction/ViewBindings.h"
#include "render/Matrix.h"
#include "render/Trackball.h"

struct _DCMDataStruct;
class ControlVolume;
class Mesh;

// Number of slices along the axis plane `kind` moves on: sagittal (0) moves
// along z and has `depth` slices, coronal (1) along x with `width`, axial (2)
// along y with `height`. 0 for other kinds or without a record. This is the
// range each slice scroll bar gets.
int Interactions_sliceCount(const _DCMDataStruct* data, int kind);

class Interactions {
 public:
  // Process-wide shader parameters (written here, read by the renderer).
  static _IntParams intParams;
  static _FloatParams floatParams;
  static _RenderVars renderVars;
  static _LensVars lensVars;
  static _ProbeVars probeVars;

  // What every canvas construction does to the records: the orthographic
  // bounds, all plane switches and sampleValue to 0, every tool switch off,
  // probe and lens radius kInitialToolRadius, lens zoom 0 and lens position
  // and focal point at the origin, and stepSize = (dx/width + dy/height +
  // dz/depth) / 3 (0 for an empty record).
  static void resetStaticParams(const _DCMDataStruct& data);
  // Plane switches per plane kind 0..2 (stored as 0 or 1); other indices are ignored.
  static void setDrawPlaneSide1(int i, bool b);
  static void setDrawPlaneSide2(int i, bool b);
  static void setClippingPlaneSide1(int i, bool b);
  static void setClippingPlaneSide2(int i, bool b);

  // Radius (normalised object units) of the probe and the lens for a new
  // volume: the query-tools frame's sliders start at the same value.
  static constexpr float kInitialToolRadius = 0.2f;

  // Largest depth image accepted from one view, in pixels (a paint mask
  // covers one).
  static constexpr int64_t kMaxDepthPixels = CurvilinearSession::kMaxMaskPixels;

  explicit Interactions(_DCMDataStruct* data);
  ~Interactions();
  Interactions(const Interactions&) = delete;
  Interactions& operator=(const Interactions&) = delete;

  // volumeDims = (width, height, depth) of data, voxelCount = their product.
  void LoadInteractionVolume(_DCMDataStruct* data);
  _DCMDataStruct* getVolumeData() const { return volumeData; }
  const int64_t* getVolumeDims() const { return volumeDims; }
  int64_t getVoxelCount() const { return voxelCount; }

  // --- registration (kinds: 0 sagittal, 1 coronal, 2 axial, 3 3D, 4 TF) ---
  void setCanvas(int kind, CanvasView* canvas);
  CanvasView* getCanvasSagittal() const { return canvases[SAGITTAL]; }
  CanvasView* getCanvasCoronal() const { return canvases[CORONAL]; }
  CanvasView* getCanvasAxial() const { return canvases[AXIAL]; }
  CanvasView* getCanvas3D() const { return canvases[VOLUME3D]; }
  CanvasView* getCanvasTF() const { return canvases[CANVAS_TF]; }
  // Slice kinds 0..2 only.
  void setScrollBar(int kind, ScrollBarView* scrollBar);
  ScrollBarView* getScrollBar(int kind) const;
  void setStaticText(int kind, TextFieldView* position, TextFieldView* count);
  void SetStaticTextCursor3DPosInfo(LabelView* label) { staticTextCursor3DPosInfo = label; }
  void SetStaticTextCursor3DDataValue(LabelView* label) { staticTextCursor3DDataValue = label; }
  void SetStaticTextProbeRadius(LabelView* label) { staticTextProbeRadius = label; }
  void SetStaticTextLensRadius(LabelView* label) { staticTextLensRadius = label; }
  void SetStaticTextLensZoom(LabelView* label) { staticTextLensZoom = label; }
  void setBrushSizeTextCtrl(TextFieldView* field) { brushSizeTextCtrl = field; }
  TextFieldView* getBrushSizeTextCtrl() const { return brushSizeTextCtrl; }
  void setCurvilinearReformattingDepthTextCtrl(TextFieldView* field) { curvilinearReformattingDepthTextCtrl = field; }
  TextFieldView* getCurvilinearReformattingDepthTextCtrl() const { return curvilinearReformattingDepthTextCtrl; }
  void setProgressBar(GaugeView* gauge) { progressBar = gauge; }
  GaugeView* getProgressBar() const { return progressBar; }
  void setFrameTF1D(TFFrameView* frame) { frameTF1D = frame; }
  TFFrameView* getFrameTF1D() const { return frameTF1D; }
  void setFrameQueryTools(QueryToolsFrameView* frame) { frameQueryTools = frame; }
  QueryToolsFrameView* getFrameQT() const { return frameQueryTools; }

  // Gives every registered slice scroll bar position 0, thumb 1, page 0 and
  // the slice count of its plane as range, and writes that count into the
  // plane's count field. A thumb of one slice makes range - 1, the last
  // slice, the bar's last position (a GTK bar reaches range - thumb).
  void initSliceScrollBars();
  // The range of the plane's scroll bar; without a scroll bar, the slice count
  // the bar would get. 0 for other kinds.
  int getSliceRange(int kind) const;

  // --- hand-back after each frame (kinds 0..3; others and null are ignored) ---
  void setModelViewMatrix(int kind, const float* matrix);
  void setProjectionMatrix(int kind, const float* matrix);
  void setViewport(int kind, const int* values);
  const float* getModelViewMatrix(int kind) const;
  const float* getProjectionMatrix(int kind) const;
  const int* getViewport(int kind) const;
  // Copies the width x height depth image of a view (row by row, width values
  // per row). The copy grows to fit; an empty, oversized or missing image is
  // refused (false) and the previous copy stays.
  bool setDepthBuffer(int kind, const float* depth, int width, int height);
  // The view drew a frame without a depth image (the 3D view at a reduced
  // resolution) and the copy kept no longer matches it: the next pick in
  // that view first asks the host for the exact one.
  void setDepthBufferStale(int kind);
  bool isDepthBufferStale(int kind) const { return kind == VOLUME3D && depth3DStale; }
  bool setDepthBuffer3D(const float* depth, int width, int height) {
    return setDepthBuffer(VOLUME3D, depth, width, height);
  }
  bool setDepthBufferAxial(const float* depth, int width, int height) {
    return setDepthBuffer(AXIAL, depth, width, height);
  }
  bool setDepthBufferSagittal(const float* depth, int width, int height) {
    return setDepthBuffer(SAGITTAL, depth, width, height);
  }
  bool setDepthBufferCoronal(const float* depth, int width, int height) {
    return setDepthBuffer(CORONAL, depth, width, height);
  }
  // The depth at (column, row) of the last image of a view; false outside it.
  bool getDepth(int kind, int column, int row, float* depth) const;
  int getDepthBufferWidth(int kind) const;
  int getDepthBufferHeight(int kind) const;

  // --- state read by the renderer ---
  _Matrix16 getRotationMatrix() const { return rotationMatrix; }
  float getScale() const { return scale; }
  // 0 for an axis outside 0..2.
  float getTranslation(int axis) const;
  bool isBoundingBoxChecked() const { return boundingBoxChecked; }
  QueryToolType getQueryToolType() const { return queryToolType; }
  void setQueryToolType(QueryToolType type) { queryToolType = type; }
  InteractionMode getInteractionMode() const { return interactionMode; }
  void setInteractionMode(InteractionMode mode) { interactionMode = mode; }
  float getDisplaceOffset() const { return displaceOffset; }
  float getVoxelSizeInMM() const { return voxelSizeInMM; }
  // Depth reached by the last crop (see CurvilinearSession).
  float getSlicingDepth() const { return curvilinear.getSlicingDepth(); }
  Trackball& getTrackball() { return trackball; }
  // Turns the 3D view by `degrees` about the screen's vertical axis (a
  // turntable step).
  void turnAboutVerticalAxis(float degrees);
  // Puts back a rotation kept from getTrackball() and getRotationMatrix().
  void restoreRotation(const Trackball& rotation, const _Matrix16& matrix);
  const Trackball& getTrackball() const { return trackball; }

  // The reformatting mesh of the curvilinear session.
  void getMesh(Mesh** out) const { *out = curvilinear.getMesh(); }
  Mesh* getMesh() const { return curvilinear.getMesh(); }

  // --- view transformation commands ---
  // scale += d, kept within [kMinScale, kMaxScale] (Interactions_clampScale).
  void incrementScale(float d);
  void setBoundingBox() { boundingBoxChecked = !boundingBoxChecked; }
  // The view as it starts: the back side, scale 1, no translation, every
  // plane on its middle slice, cursor and probe in the middle of the volume
  // (an active cursor or probe snapped to the planes, its labels updated),
  // no key held. The interaction mode, the active tool and the probe and
  // lens sizes stay; an active lens moves to the surface at the centre of
  // the view once the view has been drawn.
  void resetTransformations();
  void setFrontVolumeSide();
  void setBackVolumeSide();
  void setRightVolumeSide();
  void setLeftVolumeSide();
  void setTopVolumeSide();
  void setBottomVolumeSide();

  // --- slice views: fit, zoom, pan and window/level (kinds 0..2) ---
  // How slice view `kind` shows its slice; the fit for other kinds.
  const _SliceView& getSliceView(int kind) const;
  // Every slice view back to the fit, without window/level; their strips
  // cleared and the views redrawn.
  void resetSliceViews();
  // The strip label of a slice view that shows its zoom and window/level.
  void setSliceViewLabel(int kind, LabelView* label);
  // Window/level of a slice view as the user set it (for a test or a
  // caller that restores a view); the strip follows and the view redraws.
  void setSliceView(int kind, const _SliceView& view);

  // 3: the 3D, axial, sagittal and coronal canvases; 4: the transfer-function
  // canvas; anything else: nothing.
  void RefreshCanvas(int which);
  // The 3D view only (a rotation, a zoom, a lens move change nothing else).
  void Refresh3D() { refresh(canvases[VOLUME3D]); }
  // True when the 3D view shows plane `kind` (0..2) or clips by it, so that
  // moving that plane changes its picture.
  static bool planeShownIn3D(int kind);

  // --- simple setters of the static records (no redraw) ---
  void setFlipPlaneSide1(bool b) { renderVars.flipPlaneSide1 = b; }
  void setTFSelection(bool b) { renderVars.useSelTF = b; }
  void setLensComposition(bool b) { lensVars.lensComposition = b; }
  static void setShading(bool b) { renderVars.shading = b; }
  void setSelectionGeometryVisible(bool b) { probeVars.selectionGeometryVisible = b; }

  // --- slice planes ---
  // Moves plane `kind` (0..2) to `index`: the plane's fields and scroll bar,
  // cursorPosition[kind] = index / range, then a redraw of the plane's slice
  // canvas and the 3D canvas. Other kinds only redraw the 3D canvas.
  void setSlicingPlanePosition(int kind, int index);
  // The same field, bar and cursorPosition update, then a redraw of the 3D,
  // axial, sagittal and coronal canvases.
  void setPlanePosition(int kind, int index);

  // --- services (each may be null) ---
  // The control volume of the 3D canvas: eraser, painted tags, sphere marks
  // and the measurement objects.
  void setControlVolume(ControlVolume* cv) { controlVolume = cv; }
  ControlVolume* getControlVolume() const { return controlVolume; }
  void setHost(InteractionHost* h) { host = h; }
  // Where the diagnostic lines go (the "I" key, painting); standard output
  // unless set. Null silences them.
  void setOutput(std::ostream* out) { output = out; }

  // --- picking (on the last hand-back of each view) ---
  // Pick in the 3D view at mouse position (x, y), origin top left. True when
  // the depth there is not background and the texture coordinates written to
  // `texture` lie in [0, 1]; a point outside the box is written but false. A
  // pixel outside the copied depth image counts as background (nothing written).
  bool getFragment3DPosition(int x, int y, float* texture, float* depthOut) const;
  // Pick in slice view `kind`: position = (u, v, 0), the object coordinates of
  // the slice quad under the pointer. False on background or outside the copy.
  bool getFragment2DPosition(int x, int y, float* position, int kind) const;
  // The object point of 3D-view pixel (x, y) (origin top left) at window depth
  // `depth`. False when the view's matrices cannot be inverted.
  bool getWorldCoordinate(int x, int y, float depth, float* object) const;
  // Window coordinates (x, y from the bottom, depth) of an object point of the
  // 3D view. False, with `window` unchanged, when the depth is 0 or less.
  bool getWindowsCoordinate(const float* object, float* window) const;
  // The voxel value at p's texture coordinates (8- and 16-bit volumes); the
  // index on each axis is kept within the volume. False with *value
  // unchanged otherwise.
  static bool getSampleData(const _DCMDataStruct* data, const Point3D& p, int* value);
  // sampleValue = the voxel under `point` (normalised object coordinates) and
  // a redraw of the transfer-function canvas; 0 outside the box (no redraw).
  void DualDomainUpdateTF(const float* point);

  // --- planes from points and picks ---
  // All three planes to `point` (normalised object coordinates) through
  // setSlicingPlanePosition (the active tool follows and snaps to the slice
  // grid) or setPlanePosition (no tool follows). Outside the box: nothing.
  void DualDomainUpdatePlanes(const float* point);
  void UpdatePlanes(const float* point);
  // The three planes from a pick (u, v) of slice view `view`; the view's own
  // plane is set again to its current slice.
  void setPlanesFromSlicePick(int view, float u, float v);
  // The index a plane was last moved to (its scroll bar's thumb when one is
  // registered). 0 for other kinds.
  int getPlaneIndex(int kind) const;

  // --- mouse and keys, forwarded by the canvases with their kind ---
  void MouseDown(const MouseEventInfo& event, int kind);
  void MouseMove(const MouseEventInfo& event, int kind);
  void MouseUp(const MouseEventInfo& event, int kind);
  void MouseWheelMoved(const MouseEventInfo& event, int kind);
  // Keys are pressed on the 3D view only; B and F move the cursor while the
  // cursor tool is on. A release counts from any canvas.
  void KeyPressed(int keyCode, int kind);
  void KeyReleased(int keyCode, int kind);
  // The mouse-cursor shape the 3D canvas should show; every change is also
  // pushed to the 3D canvas through CanvasView::setCursorShape.
  CanvasCursorShape getCursorShape() const { return cursorShape; }
  // Every held key (E, M, P, Z) let go: a release the canvases may never
  // see, because the window lost the keyboard focus.
  void releaseHeldKeys();
  bool isKeyPressedE() const { return keyPressedE; }
  bool isKeyPressedM() const { return keyPressedM; }
  bool isKeyPressedP() const { return keyPressedP; }
  bool isKeyPressedZ() const { return keyPressedZ; }
  bool isMouseDrag() const { return mouseDrag; }

  // --- query tools (InteractionsQueryTools.cpp) ---
  // On: the value under the cursor is read afresh and both labels show.
  void setCursor3D(bool on);
  // Position and value labels of the cursor for `point` (normalised object
  // coordinates): prefix + the voxel index of its texture coordinate on each
  // axis (the far face counts as the last voxel, as the value read there),
  // x, y, z, and on a second line its distance from the volume's corner in
  // millimetres on each axis ("12.5, 3.0, 40.0 mm"); and "Data Value = " +
  // sampleValue. A point outside the box leaves the labels as they were.
  void DisplayCursor3DVolumeCoordinatePosition(const std::string& prefix, const float* point);
  void setUseProbe(bool on);
  void setProbeRadius(float r);
  void DisplayProbePos3D(const std::string& prefix, const float* point);
  // On: the lens goes to the surface at the centre of the 3D view (over
  // background it keeps its previous place) and the focal point follows.
  void setLensMode(bool on);
  void setLensRadius(float r);
  void setLensFocalZoom(float z);
  // focal = the point on the ray through `centre` at window depth
  // wz (1 + 1/zoom) (zoom 0 counts as 0.01). False, focal unchanged, when
  // the centre has no window coordinates.
  bool setFocalPoint(const float* centre, float zoom, float* focal) const;
  // Keys B (+) and F (-): the cursor moves `distance` along the viewing
  // direction and stops at the faces of the volume box; planes follow
  // without snapping, labels, redraw.
  void moveCursorAlongView(float distance);
  // Tags the sphere of radius probeRadius around the cursor in channel 0 with
  // `tag` (previous marks of that tag and channel 2 cleared first) and
  // uploads. Returns the voxels marked; none: the "Selection process" box.
  int VoxelizationOfSphere(int tag);

  // --- eraser and noise ---
  // noiseThreshold = value / (2^bitsStored - 1); redraw of the four views.
  void setNoiseThreshold(unsigned int value);

  // --- painting and crop (the curvilinear session, with the widgets and
  // the control volume of this state) ---
  CurvilinearSession& getCurvilinearSession() { return curvilinear; }
  const CurvilinearSession& getCurvilinearSession() const { return curvilinear; }
  // Paint buffers for the current 3D viewport, an empty mesh.
  void ResetInteractionsBuffers();
  // Fill, surface lookup and mesh of the painted region; the mesh replaces
  // the current one and its vertices are tagged TAG_PAINTED. False with a
  // message when the view was resized since the buffers were made.
  bool MakeMeshFromPaintedSamples(std::string* message = nullptr);
  // The crop, only in INTERACTION_NONE (the "Crop" command sets it first);
  // false without doing anything in any other mode.
  bool ProcessCropping(std::string* message = nullptr);
  // The crop loop on the current mesh: five steps outward, then one step
  // inward per crop step until the depth 0.3 is reached; after each step
  // slicingDepth holds the depth reached, the gauge repaints and the host
  // voxelizes the mesh into channel 1. One upload at the end. A crop that
  // cannot run (no mesh to move, or a region too small to peel) changes
  // nothing and returns false with the reason for the user in *message.
  bool CurvilinearSlicing(std::string* message = nullptr);
  // depthSlicing = 0, the mesh emptied, redraw of the four views.
  void ClearInteractionPaintingBuffer();
  // depthSlicing = depth (the shaders hide the layers up to it); redraw of
  // the four views.
  void setDepthOfSlicing(float depth);

  // --- measurement forwards to the control volume ---
  // A new object; its tree item becomes the current one (the one M-clicks place).
  void addPOR();
  void addPOI();
  void addLINE();
  // Deletes the object of the current item, then uploads.
  void removeTreePoint();
  // The tree selection: `item` becomes current and the table is rebuilt.
  void TreeClick(MeasurementItemId item);
  void setMeasurementsGrid(MeasurementGridView* grid);
  MeasurementItemId getCurrentTreeItem() const { return currentTreeItem; }

 private:
  void showPlaneIndex(int kind, int index);
  void movePlanes(const float* point, bool toolFollows);
  void setCursorShapeTo(CanvasCursorShape shape);
  void slicePick(const MouseEventInfo& event, int kind);
  // Middle drag pans, Ctrl + left drag windows a slice view; true when the
  // event belonged to such a gesture.
  bool sliceViewGesture(const MouseEventInfo& event, int kind);
  void showSliceView(int kind);
  // The helpers below return true when they changed the view or the tags.
  bool rotationStep(int x, int y, int canvasWidth, int canvasHeight);
  void moveCursorOrProbe(const MouseEventInfo& event);
  void placeLensAtViewCentre();
  bool eraseAtPick(int x, int y);
  void paintAtPick(int x, int y);
  void finishPainting();
  bool measureAtPick(int x, int y);
  void printGpuResources();
  bool pickDepth(int kind, int x, int y, double* yw, float* depth) const;
  void labelOf(LabelView* label, const char* format, float value);
  void applyRotation();
  void rotateTo(float* axis, float degrees);
  void rotateTo(float* axis1, float degrees1, float* axis2, float degrees2);
  static void refresh(CanvasView* canvas);

  Trackball trackball;
  InteractionMode interactionMode = INTERACTION_TRANSFORMATION;
  QueryToolType queryToolType = QUERY_NONE;
  CanvasView* canvases[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  _DCMDataStruct* volumeData = nullptr;

  // Last depth image of each view with its size.
  std::vector<float> depthBuffers[4];
  bool depth3DStale = false;
  int depthWidth[4] = {0, 0, 0, 0};
  int depthHeight[4] = {0, 0, 0, 0};

  ScrollBarView* scrollBars[3] = {nullptr, nullptr, nullptr};
  TextFieldView* slicePositionText[3] = {nullptr, nullptr, nullptr};
  TextFieldView* sliceCountText[3] = {nullptr, nullptr, nullptr};
  TextFieldView* brushSizeTextCtrl = nullptr;
  TextFieldView* curvilinearReformattingDepthTextCtrl = nullptr;
  LabelView* staticTextCursor3DPosInfo = nullptr;
  LabelView* staticTextCursor3DDataValue = nullptr;
  LabelView* staticTextProbeRadius = nullptr;
  LabelView* staticTextLensRadius = nullptr;
  LabelView* staticTextLensZoom = nullptr;

  float modelViewMatrix[4][16] = {};
  float projectionMatrix[4][16] = {};
  int32_t viewport[4][4] = {};

  bool mouseDrag = false;
  bool keyPressedM = false;
  bool keyPressedP = false;
  bool keyPressedE = false;
  bool keyPressedZ = false;
  bool boundingBoxChecked = false;
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  int32_t previousMouseX = 0;
  int32_t previousMouseY = 0;
  int32_t currentMouseX = 0;
  int32_t currentMouseY = 0;
  float displaceOffset = 0.0f;
  float voxelSizeInMM = 0.0f;
  int64_t voxelCount = 0;
  int64_t volumeDims[3] = {0, 0, 0};
  GaugeView* progressBar = nullptr;
  _Matrix16 rotationMatrix;
  TFFrameView* frameTF1D = nullptr;
  QueryToolsFrameView* frameQueryTools = nullptr;
  CurvilinearSession curvilinear;
  // The view turned without a drag: re-place an active lens at the next 3D frame.
  bool lensPlacementPending = false;

  ControlVolume* controlVolume = nullptr;
  InteractionHost* host = nullptr;
  std::ostream* output;
  MeasurementItemId currentTreeItem = kNoMeasurementItem;
  CanvasCursorShape cursorShape = CURSOR_SHAPE_ARROW;
  int planeIndex[3] = {0, 0, 0};
  _SliceView sliceViews[3];
  LabelView* sliceViewLabels[3] = {nullptr, nullptr, nullptr};
  // The slice-view gesture under way: none, pan or window/level, its view and
  // the last pointer position.
  enum SliceGesture { SLICE_GESTURE_NONE, SLICE_GESTURE_PAN, SLICE_GESTURE_WINDOW };
  SliceGesture sliceGesture = SLICE_GESTURE_NONE;
  int sliceGestureKind = 0;
  int sliceGestureX = 0;
  int sliceGestureY = 0;
  std::string labelText;  // reused by the label updates of every drag step
};
