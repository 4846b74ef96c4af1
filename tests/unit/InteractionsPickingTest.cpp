// Picking, planes from points and slice picks, mouse and key dispatch, the
// query tools, the eraser, the noise threshold and painting, driven through
// Interactions with hand-made views instead of a renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VolumeBuilder.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "interaction/InteractionMath.h"
#include "interaction/Interactions.h"
#include "mesh/Curvilinear.h"
#include "mesh/Mesh.h"

namespace {

// Drives Interactions without a renderer: fake views record refreshes, cursor shapes, labels,
// scroll positions, gauge values and host calls, and each test hands back an orthographic
// projection and constant depth images in place of a drawn frame. PickingTest builds an 8-bit
// volume whose voxels hold their index modulo 251, resets the static interaction parameters from
// it, wires five canvases, three scroll bars, the labels and a ControlVolume into a fresh
// Interactions, and gives every view the same projection at window depth 0.25. Tests then call the
// mouse, wheel and key handlers and read the static parameters, bars, labels and control-volume
// tags directly. The pure helpers for projection, voxel indices, slice picks, wheel steps, depth
// steps and the noise fraction are checked alongside with hand-computed numbers.
struct FakeCanvas : CanvasView {
  void refresh() override {
    ++refreshes;
    // The callback runs after the count is bumped, so a test can re-enter Interactions from inside
    // a redraw, as NestedMouseMoveReturnsAtOnce does.
    if (onRefresh) onRefresh();
  }
  void makeCurrent() override {}
  void setFocus() override { ++focus; }
  void setCursorShape(CanvasCursorShape s) override { shape = s; }
  int refreshes = 0;
  int focus = 0;
  CanvasCursorShape shape = CURSOR_SHAPE_ARROW;
  std::function<void()> onRefresh;
};

struct FakeScrollBar : ScrollBarView {
  // Size and range are stored before the position is clamped so the clamp uses the new values;
  // with range 10 and thumb size 1 a request of 12 becomes 9 and -3 becomes 0. The fourth argument
  // is ignored.
  void setScrollbar(int position, int size, int r, int) override {
    thumbSize = size;
    range = r;
    setThumbPosition(position);
  }
  int getRange() const override { return range; }
  int getThumbPosition() const override { return thumb; }
  // As a GTK bar: positions run from 0 to range - thumb size.
  void setThumbPosition(int position) override { thumb = std::max(0, std::min(position, range - thumbSize)); }
  int range = 0;
  int thumbSize = 0;
  int thumb = 0;
};

struct FakeText : TextFieldView {
  void setValue(const std::string& text) override { value = text; }
  std::string getValue() const override { return value; }
  std::string value;
};

struct FakeLabel : LabelView {
  void setLabel(const std::string& text) override { label = text; }
  // show only toggles visible; the tests check it to see whether the cursor and probe labels are
  // shown or hidden.
  void show(bool v) override { visible = v; }
  std::string label;
  bool visible = false;
};

// Every upload succeeds and is counted; tests compare the count before and after a gesture to tell
// whether the control volume was sent.
struct CountingUploader : ControlVolumeUploader {
  bool uploadControlVolume(const _DCMDataStruct&, unsigned int) override {
    ++uploads;
    return true;
  }
  int uploads = 0;
};

struct FakeHost : InteractionHost {
  void showInformation(const std::string& c, const std::string& t) override {
    caption = c;
    text = t;
  }
  // The limits come back as 10, 20, 30, 40, the numbers KeyIPrintsTheGpuResources expects in that
  // order.
  bool queryGpuLimits(int limits[4]) override {
    for (int i = 0; i < 4; ++i) limits[i] = 10 * (i + 1);
    return true;
  }
  void restoreVolumeData() override { ++restores; }
  void beginPaintFeedback() override { ++begins; }
  void paintFeedbackLine(int, int, int, int) override { ++lines; }
  void endPaintFeedback() override { ++ends; }
  // onVoxelize lets the crop tests inspect the slicing depth and the mesh at the moment each step
  // is voxelized.
  void voxelizeMesh() override {
    if (onVoxelize) onVoxelize();
  }
  std::function<void()> onVoxelize;
  std::string caption, text;
  int restores = 0, begins = 0, lines = 0, ends = 0;
};

struct FakeGauge : GaugeView {
  void setRange(int r) override { range = r; }
  // Every value is appended rather than replaced, so a test sees the whole progress sequence.
  void setValue(int v) override { values.push_back(v); }
  void update() override { ++updates; }
  int range = 0;
  int updates = 0;
  std::vector<int> values;
};

// Item ids are one-based positions in texts; the parent argument is ignored, deleteItem only
// records the id without removing any text, and ids outside 1..size read as empty and ignore
// writes.
struct FakeTree : MeasurementTreeView {
  void deleteAllItems() override { texts.clear(); }
  MeasurementItemId addRoot(const std::string& text) override { return appendItem(kNoMeasurementItem, text); }
  MeasurementItemId appendItem(MeasurementItemId, const std::string& text) override {
    texts.push_back(text);
    return texts.size();
  }
  void deleteItem(MeasurementItemId item) override { deleted.push_back(item); }
  std::string getItemText(MeasurementItemId item) const override {
    return item >= 1 && item <= texts.size() ? texts[item - 1] : std::string();
  }
  void setItemText(MeasurementItemId item, const std::string& text) override {
    if (item >= 1 && item <= texts.size()) texts[item - 1] = text;
  }
  void expandAll() override {}
  std::vector<std::string> texts;
  std::vector<MeasurementItemId> deleted;
};

// 8-bit volume of 1 mm voxels; voxel v holds v % 251 so every value tells
// where it was read.
_DCMDataStruct makeVolume(int w, int h, int d, DataType type = DATA_8BIT) {
  // Only the 8-bit type is filled with the index pattern; 16-bit volumes get the builder's bits
  // call and their bytes are set by the test itself.
  testdata::VolumeBuilder volume(w, h, d);
  volume.type(type).extents().controlVolume();
  if (type == DATA_16BIT) volume.bits(16, 12, 11);
  if (type == DATA_8BIT) volume.bytes([](size_t i) { return uint8_t(i % 251); });
  return volume.build();
}

// Gives the value makeVolume stored at voxel (i, j, k), so an expected sample can be compared with
// what was read; it holds only for 8-bit volumes built there.
int voxelValue(const _DCMDataStruct& v, int i, int j, int k) { return int(DCMData_voxelIndex(v, i, j, k) % 251); }

// glOrtho(0, 1, 0, 1, -1, 1) with an identity model-view: pixel x is object
// x / W, OpenGL row r is object r / H, window depth d is object z = 1 - 2d.
const float kOrtho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives view kind the identity model-view, the orthographic projection, a w x h viewport at the
// origin and a depth image of one constant value, so every pixel picks at the same depth.
void handBackOrtho(Interactions& it, int kind, int w, int h, float depth) {
  const int vp[4] = {0, 0, w, h};
  it.setModelViewMatrix(kind, kIdentity);
  it.setProjectionMatrix(kind, kOrtho);
  it.setViewport(kind, vp);
  std::vector<float> image(size_t(w) * h, depth);
  // ASSERT inside a void helper only returns from the helper; the calling test carries on after a
  // failed depth copy.
  ASSERT_TRUE(it.setDepthBuffer(kind, image.data(), w, h));
}

// Every event reports a 100 x 100 canvas, matching the viewports handBackOrtho installs.
MouseEventInfo mouse(MouseEventKind kind, int x, int y, int button = MOUSE_BUTTON_NONE) {
  MouseEventInfo e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  e.canvasWidth = 100;
  e.canvasHeight = 100;
  return e;
}
// A motion event with the left button held, as Interactions sees a rotation, erase or paint drag.
MouseEventInfo leftDrag(int x, int y) {
  MouseEventInfo e = mouse(MOUSE_MOTION, x, y);
  e.leftDown = true;
  return e;
}
// A motion event with the right button held, the drag of the query tools and slice picks.
MouseEventInfo rightDrag(int x, int y) {
  MouseEventInfo e = mouse(MOUSE_MOTION, x, y);
  e.rightDown = true;
  return e;
}

// Compares all sixteen entries within 1e-6, so float rounding between two equal rotations is not
// taken for a turn.
bool sameRotation(const _Matrix16& a, const _Matrix16& b) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.m[i] - b.m[i]) > 1e-6f) return false;
  return true;
}

// A 20 x 10 x 40 volume: normalised extents (0.5, 0.25, 1), factors (2, 4, 1);
// slice ranges sagittal 40, coronal 20, axial 10. Views are 100 x 100.
class PickingTest : public ::testing::Test {
 protected:
  // CubePickingTest passes 20 x 20 x 20 and CropTest 16 x 16 x 16; the defaults give the volume
  // described above.
  explicit PickingTest(int w = 20, int h = 10, int d = 40) : volume(makeVolume(w, h, d)) {}

  // The static parameters are reset from the volume before the Interactions object is built, so no
  // state from an earlier test leaks in.
  void SetUp() override {
    Interactions::resetStaticParams(volume);
    it = std::make_unique<Interactions>(&volume);
    it->LoadInteractionVolume(&volume);
    // The five canvases are indexed by view kind: the three slice views, the 3D view and the
    // transfer-function canvas.
    for (int k = 0; k < 5; ++k) it->setCanvas(k, &canvases[k]);
    for (int k = 0; k < 3; ++k) {
      it->setScrollBar(k, &bars[k]);
      it->setStaticText(k, &positions[k], &counts[k]);
    }
    it->SetStaticTextCursor3DPosInfo(&posInfo);
    it->SetStaticTextCursor3DDataValue(&dataValue);
    it->SetStaticTextProbeRadius(&probeRadius);
    it->SetStaticTextLensRadius(&lensRadius);
    it->SetStaticTextLensZoom(&lensZoom);
    // The scroll bars get their ranges before resetTransformations places the planes on them.
    it->initSliceScrollBars();
    it->resetTransformations();
    cv = std::make_unique<ControlVolume>(&volume, 1, &uploader);
    cv->setBrushSize(3);
    it->setControlVolume(cv.get());
    it->setHost(&host);
    it->setOutput(&out);
    // Only the four drawing views get matrices and depth; the transfer-function canvas has none.
    for (int k = 0; k < 4; ++k) handBackOrtho(*it, k, 100, 100, 0.25f);
  }

  // controlVolume stores four bytes per voxel; channel picks one of them, channel 0 holding the
  // tag the tests check.
  uint8_t tag(int i, int j, int k, int channel = 0) const {
    return volume.controlVolume[size_t(4 * DCMData_voxelIndex(volume, i, j, k) + channel)];
  }
  // The cursor position lives in a static member, shared by every Interactions object in the
  // process.
  const float* cursor() const { return Interactions::floatParams.cursor3DPosition; }

  _DCMDataStruct volume;
  std::unique_ptr<Interactions> it;
  std::unique_ptr<ControlVolume> cv;
  CountingUploader uploader;
  FakeHost host;
  std::ostringstream out;
  // Arrays sized by view kind, so canvases[VOLUME3D] and canvases[CANVAS_TF] address the matching
  // fakes.
  FakeCanvas canvases[5];
  FakeScrollBar bars[3];
  FakeText positions[3], counts[3];
  FakeLabel posInfo, dataValue, probeRadius, lensRadius, lensZoom;
};

class CubePickingTest : public PickingTest {
 protected:
  CubePickingTest() : PickingTest(20, 20, 20) {}
};

// --- projection ----------------------------------------------------------------

TEST(InteractionMathTest, ProjectionAndUnProjectionAreInverse) {
  // A perspective view (glFrustum(-0.1, 0.1, -0.08, 0.08, 0.5, 10)) of a
  // rotated, shifted volume, in an offset viewport.
  const double n = 0.5, f = 10, r = 0.1, t = 0.08;
  // glFrustum(-r, r, -t, t, n, f) in column-major order: 2n/(2r) = n/r on x, n/t on y, and -1 in
  // the w row makes it a perspective projection.
  const float projection[16] = {float(n / r),
                                0,
                                0,
                                0,
                                0,
                                float(n / t),
                                0,
                                0,
                                0,
                                0,
                                float(-(f + n) / (f - n)),
                                -1,
                                0,
                                0,
                                float(-2 * f * n / (f - n)),
                                0};
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  // A rotation of 0.4 radians about y followed by a shift of (-0.5, -0.4, -3), column-major, so
  // the volume sits in front of the camera.
  const float modelview[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, -0.5f, -0.4f, -3, 1};
  const int viewport[4] = {10, 20, 640, 480};
  // The windows include the viewport's lower left and upper right pixels and a depth close to the
  // far plane, where precision is lowest.
  const double windows[][3] = {{10, 20, 0.0}, {330, 260, 0.5}, {649, 499, 0.999}, {400.5, 30.25, 0.9}};
  for (const auto& w : windows) {
    double object[3], back[3];
    ASSERT_TRUE(Picking_unProject(w[0], w[1], w[2], modelview, projection, viewport, object));
    ASSERT_TRUE(Picking_project(object, modelview, projection, viewport, back));
    // Depth is held to 1e-9 and x, y to 1e-6, since a round trip loses more in window pixels than
    // in the 0 to 1 depth.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(back[a], w[a], a == 2 ? 1e-9 : 1e-6) << w[0] << "," << w[1];
  }
  // Known values of the orthographic view the other tests use.
  const int square[4] = {0, 0, 100, 100};
  double object[3];
  // In the ortho view pixel 50 of 100 is x 0.5, row 25 is y 0.25, and depth 0.25 is z = 1 - 2 x
  // 0.25 = 0.5.
  ASSERT_TRUE(Picking_unProject(50, 25, 0.25, kIdentity, kOrtho, square, object));
  EXPECT_DOUBLE_EQ(object[0], 0.5);
  EXPECT_DOUBLE_EQ(object[1], 0.25);
  EXPECT_DOUBLE_EQ(object[2], 0.5);
  // An all-zero model-view cannot be inverted, so unprojection refuses.
  const float singular[16] = {};
  EXPECT_FALSE(Picking_unProject(1, 1, 0.5, singular, kOrtho, square, object));
  // A viewport of zero width cannot map window x back to object space.
  const int empty[4] = {0, 0, 0, 100};
  EXPECT_FALSE(Picking_unProject(1, 1, 0.5, kIdentity, kOrtho, empty, object));
}

// getWorldCoordinate takes the mouse y from the top of the canvas, while getWindowsCoordinate
// returns OpenGL window y from the bottom, hence the 100 - y.
TEST_F(PickingTest, WorldAndWindowCoordinatesRoundTripAndNearDepthFails) {
  const int pixels[][2] = {{0, 0}, {50, 50}, {99, 1}, {13, 77}};
  for (const auto& p : pixels)
    for (float depth : {0.1f, 0.5f, 0.9f}) {
      float object[3], window[3];
      ASSERT_TRUE(it->getWorldCoordinate(p[0], p[1], depth, object));
      ASSERT_TRUE(it->getWindowsCoordinate(object, window));
      EXPECT_NEAR(window[0], p[0], 1e-4);
      EXPECT_NEAR(window[1], 100 - p[1], 1e-4);  // OpenGL y, from the bottom
      EXPECT_NEAR(window[2], depth, 1e-6);
    }
  // Object z 1 lies at window depth 0, z 1.5 before it: no window coordinates.
  for (float z : {1.0f, 1.5f}) {
    const float object[3] = {0.2f, 0.2f, z};
    float window[3] = {-7, -7, -7};
    EXPECT_FALSE(it->getWindowsCoordinate(object, window)) << z;
    // A failed call leaves the output untouched.
    EXPECT_EQ(window[0], -7.0f);
  }
}

// --- 3D and slice picks -------------------------------------------------------

TEST_F(PickingTest, Pick3DOnBoxFacesCountsAsInside) {
  // Every pixel starts at depth 0.5, object z 0, on the front face of the box; the entries below
  // only mark the cases, some with the same value.
  std::vector<float> image(100 * 100, 0.5f);
  // Mouse row y reads depth row 99 - y (OpenGL rows from the bottom).
  image[24 * 100 + 50] = 0.5f;   // (50, 75): x = 0.5, y = 0.25, z = 0 -> texture (1, 1, 0)
  image[0 * 100 + 0] = 0.0f;     // (0, 99): z = 1 -> texture (0, 0.04, 1)
  image[24 * 100 + 51] = 0.5f;   // (51, 75): just right of the box
  image[49 * 100 + 10] = 0.75f;  // (10, 50): z = -0.5, behind the box
  ASSERT_TRUE(it->setDepthBuffer3D(image.data(), 100, 100));
  // A pick still writes the texture position and depth when it lands outside the box; only the
  // return value tells inside from outside.
  const struct {
    int x, y;
    bool inside;
    float t[3];
    float depth;
  } cases[] = {
      {50, 75, true, {1, 1, 0}, 0.5f},
      {0, 99, true, {0, 0.04f, 1}, 0.0f},
      {51, 75, false, {1.02f, 1, 0}, 0.5f},
      {10, 50, false, {0.2f, 2, -0.5f}, 0.75f},
  };
  for (const auto& c : cases) {
    float t[3] = {-9, -9, -9}, d = -9;
    EXPECT_EQ(it->getFragment3DPosition(c.x, c.y, t, &d), c.inside) << c.x << "," << c.y;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(t[a], c.t[a], 1e-6) << c.x << "," << c.y << " axis " << a;
    EXPECT_EQ(d, c.depth);
  }
}

// Depth 1.0 is the background value: nothing was drawn there, so the pick fails and writes
// nothing.
TEST_F(PickingTest, PickOnBackgroundOrOutsideTheDepthCopyWritesNothing) {
  std::vector<float> image(100 * 100, 0.25f);
  image[59 * 100 + 30] = 1.0f;  // background at (30, 40)
  ASSERT_TRUE(it->setDepthBuffer3D(image.data(), 100, 100));
  // y = 100 is OpenGL row -1, one below the copy; x = 100 one past its width.
  const int misses[][2] = {{30, 40}, {50, 100}, {100, 50}, {-1, 50}, {50, 101}};
  for (const auto& m : misses) {
    float t[3] = {-9, -9, -9}, d = -9;
    EXPECT_FALSE(it->getFragment3DPosition(m[0], m[1], t, &d)) << m[0] << "," << m[1];
    EXPECT_EQ(t[0], -9.0f);
    EXPECT_EQ(d, -9.0f);
  }
  // A copy older than a resize: the 100 x 100 view with a 50 x 50 image.
  std::vector<float> small(50 * 50, 0.25f);
  ASSERT_TRUE(it->setDepthBuffer3D(small.data(), 50, 50));
  float t[3] = {-9, -9, -9}, d = -9;
  // Pixel x 60 lies past the width of the 50-pixel copy, so the stale copy yields no pick there.
  EXPECT_FALSE(it->getFragment3DPosition(60, 20, t, &d));
  EXPECT_TRUE(it->getFragment3DPosition(20, 95, t, &d));  // row 5 lies in the copy
  float position[3] = {-9, -9, -9};
  // The slice view's depth is all background, so its pick fails; VOLUME3D is not a slice view and
  // is refused too.
  std::vector<float> slice(100 * 100, 1.0f);
  ASSERT_TRUE(it->setDepthBuffer(AXIAL, slice.data(), 100, 100));
  EXPECT_FALSE(it->getFragment2DPosition(30, 40, position, AXIAL));
  EXPECT_FALSE(it->getFragment2DPosition(30, 40, position, VOLUME3D));
  EXPECT_EQ(position[0], -9.0f);
}

// The pick reads the pixel under the pointer, the top and bottom rows included.
TEST_F(PickingTest, PicksReadThePixelUnderThePointerOnEveryRow) {
  for (int y : {0, 1, 50, 98, 99}) {
    SCOPED_TRACE(y);
    // Only the pointer's own pixel shows something.
    std::vector<float> image(100 * 100, 1.0f);
    // Depth rows run from the bottom, so mouse row y is stored at row 99 - y.
    image[size_t(99 - y) * 100 + 30] = 0.25f;
    ASSERT_TRUE(it->setDepthBuffer3D(image.data(), 100, 100));
    ASSERT_TRUE(it->setDepthBuffer(CORONAL, image.data(), 100, 100));
    float t[3] = {-9, -9, -9}, d = -9;
    it->getFragment3DPosition(30, y, t, &d);
    EXPECT_EQ(d, 0.25f);
    // Texture y is object y over the 0.25 extent: for y 50 the object y is 0.5 and the texture y
    // 2.
    EXPECT_FLOAT_EQ(t[1], (100 - y) / 100.0f * 4.0f);
    float position[3] = {-9, -9, -9};
    ASSERT_TRUE(it->getFragment2DPosition(30, y, position, CORONAL));
    EXPECT_FLOAT_EQ(position[0], 0.3f);
    EXPECT_FLOAT_EQ(position[1], (100 - y) / 100.0f);
    // The rows beside it show nothing.
    for (int other : {y - 1, y + 1}) EXPECT_FALSE(it->getFragment2DPosition(30, other, position, CORONAL)) << other;
  }
}

// For every slice view the pick returns the in-plane coordinates x / 100 and (100 - y) / 100 with
// a zero third component: pixel (30, 60) gives (0.3, 0.4).
TEST_F(PickingTest, SlicePickGivesTheInPlaneObjectCoordinates) {
  for (int kind : {SAGITTAL, CORONAL, AXIAL}) {
    float position[3] = {-9, -9, -9};
    ASSERT_TRUE(it->getFragment2DPosition(30, 60, position, kind)) << kind;
    EXPECT_FLOAT_EQ(position[0], 0.3f);
    EXPECT_FLOAT_EQ(position[1], 0.4f);
    EXPECT_EQ(position[2], 0.0f);
  }
}

// --- voxel values -----------------------------------------------------------------

TEST_F(PickingTest, SampleDataClampsTheLastVoxelAndSkipsOtherTypes) {
  // Each texture coordinate maps to floor(t x dimension), clamped to 0..dimension - 1: 1 on x
  // gives 19, 0.15 of 10 gives 1, 0.99 of 40 gives 39, and -0.2 gives 0.
  const struct {
    float t[3];
    int i, j, k;
  } cases[] = {
      {{0, 0, 0}, 0, 0, 0},
      {{1, 1, 1}, 19, 9, 39},
      {{0.5f, 0.5f, 0.5f}, 10, 5, 20},
      {{1, 0, 0}, 19, 0, 0},
      {{0.999f, 0.15f, 0.99f}, 19, 1, 39},
      {{-0.2f, 0, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Point3D p;
    p.x = c.t[0];
    p.y = c.t[1];
    p.z = c.t[2];
    int value = -1;
    ASSERT_TRUE(Interactions::getSampleData(&volume, p, &value));
    EXPECT_EQ(value, voxelValue(volume, c.i, c.j, c.k)) << c.t[0] << "," << c.t[1] << "," << c.t[2];
  }
  _DCMDataStruct wide = makeVolume(4, 3, 2, DATA_16BIT);
  const uint16_t last = 4000;
  // The last two bytes of the 16-bit buffer are the last voxel, the one the (1, 1, 1) corner
  // clamps to.
  std::memcpy(&wide.buffer[wide.buffer.size() - 2], &last, 2);
  Point3D corner;
  corner.x = corner.y = corner.z = 1.0f;
  int value = -1;
  ASSERT_TRUE(Interactions::getSampleData(&wide, corner, &value));
  EXPECT_EQ(value, 4000);

  _DCMDataStruct floats = makeVolume(4, 3, 2, DATA_FLOAT);
  value = 77;
  // Float volumes are not sampled: the call fails and leaves value as it was.
  EXPECT_FALSE(Interactions::getSampleData(&floats, corner, &value));
  EXPECT_EQ(value, 77);
  _DCMDataStruct truncated = makeVolume(4, 3, 2);
  // Five bytes cannot hold the corner voxel of a 4 x 3 x 2 volume, so sampling refuses rather than
  // read past the buffer.
  truncated.buffer.resize(5);
  EXPECT_FALSE(Interactions::getSampleData(&truncated, corner, &value));
  EXPECT_EQ(value, 77);
}

TEST_F(PickingTest, DualDomainUpdateTFReadsInsideAndZeroesOutside) {
  // Normalised (0.25, 0.125, 0.5) over extents (0.5, 0.25, 1) is texture (0.5, 0.5, 0.5), voxel
  // (10, 5, 20).
  const float inside[3] = {0.25f, 0.125f, 0.5f};  // texture (0.5, 0.5, 0.5)
  canvases[CANVAS_TF].refreshes = 0;
  it->DualDomainUpdateTF(inside);
  EXPECT_EQ(Interactions::intParams.sampleValue, voxelValue(volume, 10, 5, 20));
  EXPECT_EQ(canvases[CANVAS_TF].refreshes, 1);
  // y 0.26 is past the 0.25 extent: the sample value is zeroed and the transfer-function canvas is
  // not redrawn.
  const float outside[3] = {0.25f, 0.26f, 0.5f};
  it->DualDomainUpdateTF(outside);
  EXPECT_EQ(Interactions::intParams.sampleValue, 0);
  EXPECT_EQ(canvases[CANVAS_TF].refreshes, 1);
}

// --- planes ------------------------------------------------------------------------

TEST_F(PickingTest, PlanesFromAPointAndTheCursorSnapsToTheSliceGrid) {
  it->setQueryToolType(QUERY_CURSOR3D);
  const float point[3] = {0.26f, 0.11f, 0.55f};  // texture (0.52, 0.44, 0.55)
  it->DualDomainUpdatePlanes(point);
  // Axial slices follow texture y, sagittal texture z and coronal texture x, each scaled by its
  // bar's range.
  EXPECT_EQ(bars[AXIAL].getThumbPosition(), 4);      // 0.44 of 10 slices
  EXPECT_EQ(bars[SAGITTAL].getThumbPosition(), 22);  // 0.55 of 40
  EXPECT_EQ(bars[CORONAL].getThumbPosition(), 10);   // 0.52 of 20
  EXPECT_EQ(positions[AXIAL].value, "4");
  EXPECT_FLOAT_EQ(Interactions::floatParams.cursorPosition[SAGITTAL], 22.0f / 40);
  // The cursor snaps back to the slice starts: x 10 / 20 x 0.5 = 0.25, y 4 / 10 x 0.25 = 0.1, z 22
  // / 40 = 0.55.
  EXPECT_FLOAT_EQ(cursor()[0], 0.25f);
  EXPECT_FLOAT_EQ(cursor()[1], 0.1f);
  EXPECT_FLOAT_EQ(cursor()[2], 0.55f);
  // The label lists the voxel as (i, j, k) = (coronal, axial, sagittal) indices.
  EXPECT_EQ(posInfo.label, "Pos3D = 10,4,22");
  EXPECT_EQ(dataValue.label, "Data Value = " + std::to_string(voxelValue(volume, 10, 4, 22)));

  // Without a tool following, the planes move and the point stays off the grid.
  it->setQueryToolType(QUERY_NONE);
  // The cursor x is moved off the grid to show that UpdatePlanes leaves the cursor alone.
  Interactions::floatParams.cursor3DPosition[0] = 0.3f;
  // Texture (0.2, 0.8, 0.9): coronal 0.2 x 20 = 4, axial 0.8 x 10 = 8, sagittal 0.9 x 40 = 36.
  const float other[3] = {0.1f, 0.2f, 0.9f};
  it->UpdatePlanes(other);
  EXPECT_EQ(bars[CORONAL].getThumbPosition(), 4);
  EXPECT_EQ(bars[AXIAL].getThumbPosition(), 8);
  EXPECT_EQ(bars[SAGITTAL].getThumbPosition(), 36);
  EXPECT_FLOAT_EQ(cursor()[0], 0.3f);
}

// Snapping must be idempotent: feeding the snapped cursor back must not slip a plane to the
// neighbouring slice through float rounding.
TEST(PlanesTest, SnappedPointsKeepTheirSlices) {
  // A point the cursor snapped to must give the same slices again; sweep
  // points over volumes of several shapes.
  for (auto dims : {std::vector<int>{20, 10, 40}, {181, 217, 181}, {7, 33, 64}}) {
    _DCMDataStruct v = makeVolume(dims[0], dims[1], dims[2]);
    Interactions::resetStaticParams(v);
    Interactions it(&v);
    it.setQueryToolType(QUERY_CURSOR3D);
    for (int step = 0; step <= 200; ++step) {
      const float s = step / 200.0f;
      // The sweep runs the cursor diagonally with x rising, y falling and z rising as the square
      // of s, crossing many slice boundaries.
      const float p[3] = {s * v.normalizedExtent[0], (1 - s) * v.normalizedExtent[1], s * s * v.normalizedExtent[2]};
      it.DualDomainUpdatePlanes(p);
      const int first[3] = {it.getPlaneIndex(0), it.getPlaneIndex(1), it.getPlaneIndex(2)};
      const float snapped[3] = {Interactions::floatParams.cursor3DPosition[0],
                                Interactions::floatParams.cursor3DPosition[1],
                                Interactions::floatParams.cursor3DPosition[2]};
      it.DualDomainUpdatePlanes(snapped);
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(it.getPlaneIndex(k), first[k]) << dims[0] << " step " << step << " kind " << k;
    }
  }
}

TEST(PlanesTest, TheCursorNamesTheVoxelsOfThePlanesItSitsOn) {
  // The cursor starts where the planes start, and wherever it snaps to the
  // planes the voxel its label names and samples lies on each plane: also on
  // even sizes, where it sits on a voxel boundary up to float rounding.
  for (auto dims : {std::vector<int>{301, 370, 316}, {181, 217, 181}, {20, 10, 40}, {64, 7, 33}}) {
    _DCMDataStruct v = makeVolume(dims[0], dims[1], dims[2]);
    Interactions::resetStaticParams(v);
    Interactions it(&v);
    it.resetTransformations();
    it.setQueryToolType(QUERY_CURSOR3D);
    // Planes_axisOf gives the volume axis a plane kind cuts; the cursor over the extent is the
    // texture coordinate whose voxel must be that plane's index.
    const auto expectOnPlanes = [&](const std::string& where) {
      for (int kind = SAGITTAL; kind <= AXIAL; ++kind) {
        const int a = Planes_axisOf(kind);
        const float t = Interactions::floatParams.cursor3DPosition[a] * v.inverseExtent[a];
        ASSERT_EQ(Picking_voxelIndex(t, dims[a]), it.getPlaneIndex(kind))
            << dims[0] << " " << where << " kind " << kind;
      }
    };
    // The check runs before any update as well, so the reset cursor already sits on the reset
    // planes.
    expectOnPlanes("start");
    for (int step = 0; step <= 100; ++step) {
      const float s = step / 100.0f;
      const float p[3] = {s * v.normalizedExtent[0], (1 - s) * v.normalizedExtent[1], 0.5f * v.normalizedExtent[2]};
      it.DualDomainUpdatePlanes(p);
      expectOnPlanes("step " + std::to_string(step));
    }
  }
}

// A point exactly on the boundary i / dim, or one float step below it, belongs to voxel i; a
// hundredth of a voxel below is voxel i - 1, and 1.0 is the last voxel.
TEST(PickingMathTest, APointOnASliceBoundaryBelongsToTheVoxelAboveIt) {
  for (int dim : {2, 316, 370, 1024}) {
    for (int i = 1; i < dim; i += std::max(1, dim / 7)) {
      const float boundary = static_cast<float>(i) / static_cast<float>(dim);
      EXPECT_EQ(Picking_voxelIndex(boundary, dim), i) << dim;
      EXPECT_EQ(Picking_voxelIndex(std::nextafter(boundary, 0.0f), dim), i) << dim << " a hair below";
      EXPECT_EQ(Picking_voxelIndex(boundary - 0.01f / dim, dim), i - 1) << dim << " a hundredth of a voxel below";
    }
    EXPECT_EQ(Picking_voxelIndex(1.0f, dim), dim - 1);
  }
}

TEST_F(CubePickingTest, ACursorDraggedPastTheVolumeSlidesAlongItsFaces) {
  it->setQueryToolType(QUERY_CURSOR3D);
  const float start[3] = {0.5f, 0.5f, 0.5f};
  it->DualDomainUpdatePlanes(start);
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_RIGHT), VOLUME3D);
  // Both coordinates of the drag lie outside the 100 x 100 canvas, so the position must be clamped
  // to the box.
  it->MouseMove(rightDrag(130, -40), VOLUME3D);  // beyond the right and top edges of the view
  // On the faces, snapped to the last slices.
  EXPECT_FLOAT_EQ(cursor()[0], 19.0f / 20.0f);
  EXPECT_FLOAT_EQ(cursor()[1], 19.0f / 20.0f);
  EXPECT_FLOAT_EQ(cursor()[2], 0.5f);
  // The label names the voxel whose value it shows.
  EXPECT_EQ(posInfo.label, "Pos3D = 19,19,10");
  EXPECT_EQ(dataValue.label, "Data Value = " + std::to_string(voxelValue(volume, 19, 19, 10)));
}

TEST_F(PickingTest, PointsOutsideTheBoxChangeNothing) {
  it->setQueryToolType(QUERY_CURSOR3D);
  const float start[3] = {0.26f, 0.11f, 0.55f};
  it->DualDomainUpdatePlanes(start);
  const float snapped[3] = {cursor()[0], cursor()[1], cursor()[2]};
  // Each point breaks one bound: x past the 0.5 extent, y below 0, z past 1, or x not a number.
  const float outside[][3] = {{0.51f, 0.1f, 0.5f}, {0.2f, -0.01f, 0.5f}, {0.2f, 0.1f, 1.01f}, {NAN, 0.1f, 0.5f}};
  for (const auto& p : outside) {
    it->DualDomainUpdatePlanes(p);
    it->UpdatePlanes(p);
    EXPECT_EQ(bars[AXIAL].getThumbPosition(), 4);
    EXPECT_EQ(bars[SAGITTAL].getThumbPosition(), 22);
    EXPECT_EQ(bars[CORONAL].getThumbPosition(), 10);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(cursor()[a], snapped[a]);
  }
  // The far corner is inside, on the last slice of each plane.
  const float corner[3] = {0.5f, 0.25f, 1.0f};
  // The far corner lies on the box and maps to the last slice of each bar: 39, 19 and 9.
  it->UpdatePlanes(corner);
  EXPECT_EQ(positions[SAGITTAL].value, "39");
  EXPECT_EQ(positions[CORONAL].value, "19");
  EXPECT_EQ(positions[AXIAL].value, "9");
}

TEST_F(PickingTest, EachBarMovesOnlyItsAxisOfTheFollowingTool) {
  const struct {
    QueryToolType tool;
    int kind, index, axis;
    float expected;
  } cases[] = {
      {QUERY_CURSOR3D, SAGITTAL, 10, 2, 0.25f}, {QUERY_CURSOR3D, CORONAL, 5, 0, 0.125f},
      {QUERY_CURSOR3D, AXIAL, 5, 1, 0.125f},    {QUERY_PROBE, SAGITTAL, 30, 2, 0.75f},
      {QUERY_PROBE, AXIAL, 2, 1, 0.05f},
  };
  for (const auto& c : cases) {
    // Each case starts from reset, which places the tool in the middle of the volume, so before
    // holds (0.25, 0.125, 0.5).
    it->resetTransformations();
    it->setQueryToolType(c.tool);
    float* tool =
        c.tool == QUERY_PROBE ? Interactions::probeVars.probe3DPosition : Interactions::floatParams.cursor3DPosition;
    const float before[3] = {tool[0], tool[1], tool[2]};
    // A sagittal index sets tool z as index / 40; coronal sets x as index / 20 x 0.5, e.g. 5 gives
    // 0.125; axial sets y as index / 10 x 0.25, e.g. 2 gives 0.05.
    it->setSlicingPlanePosition(c.kind, c.index);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(tool[a], a == c.axis ? c.expected : before[a]) << c.kind << " " << a;
  }
  EXPECT_EQ(posInfo.label.rfind("Probe 3D=", 0), 0u);
  // The probe started in the middle of the volume: (0.25, 0.125, 0.5).
  EXPECT_EQ(posInfo.label, "Probe 3D=0.25,0.05,0.50");
}

TEST_F(PickingTest, SlicePickSetsThePlanesInEachView) {
  it->setQueryToolType(QUERY_CURSOR3D);
  // (u, v) = (0.3, 0.15) at pixel (30, 85); (0.3, 0.6) at (30, 40); (0.15, 0.6) at (15, 40).
  const struct {
    int view, x, y;
    int sagittal, coronal, axial;
  } cases[] = {
      {SAGITTAL, 30, 85, 7, 12, 6},  // (x, y): own plane kept at 7
      {CORONAL, 15, 40, 24, 3, 6},   // (y, z): own plane kept at 3
      {AXIAL, 30, 40, 24, 12, 2},    // (x, z): own plane kept at 2
  };
  for (const auto& c : cases) {
    // The planes are reset before each press, so the kept plane shows the view's own slice was not
    // moved.
    it->setPlanePosition(SAGITTAL, 7);
    it->setPlanePosition(CORONAL, 3);
    it->setPlanePosition(AXIAL, 2);
    it->MouseDown(mouse(MOUSE_DOWN, c.x, c.y, MOUSE_BUTTON_RIGHT), c.view);
    EXPECT_EQ(bars[SAGITTAL].getThumbPosition(), c.sagittal) << c.view;
    EXPECT_EQ(bars[CORONAL].getThumbPosition(), c.coronal) << c.view;
    EXPECT_EQ(bars[AXIAL].getThumbPosition(), c.axial) << c.view;
    // A right drag repeats the pick.
    it->setPlanePosition(SAGITTAL, 7);
    it->setPlanePosition(CORONAL, 3);
    it->setPlanePosition(AXIAL, 2);
    it->MouseMove(rightDrag(c.x, c.y), c.view);
    EXPECT_EQ(bars[SAGITTAL].getThumbPosition(), c.sagittal) << c.view;
    EXPECT_EQ(bars[CORONAL].getThumbPosition(), c.coronal) << c.view;
    EXPECT_EQ(bars[AXIAL].getThumbPosition(), c.axial) << c.view;
  }
  // A left press in a slice view and a right press with the lens tool are not slice picks, so the
  // axial plane stays at 9.
  it->setPlanePosition(AXIAL, 9);
  it->MouseDown(mouse(MOUSE_DOWN, 30, 40, MOUSE_BUTTON_LEFT), CORONAL);
  it->setQueryToolType(QUERY_LENS);
  it->MouseDown(mouse(MOUSE_DOWN, 30, 40, MOUSE_BUTTON_RIGHT), CORONAL);
  EXPECT_EQ(bars[AXIAL].getThumbPosition(), 9);
  // The pure table agrees for a view without bars.
  const float factors[3] = {2, 4, 1};
  const int ranges[3] = {40, 20, 10}, thumbs[3] = {7, 3, 2};
  int indices[3];
  ASSERT_TRUE(Planes_fromSlicePick(CORONAL, 0.15f, 0.6f, factors, ranges, thumbs, indices));
  EXPECT_EQ(indices[SAGITTAL], 24);
  EXPECT_EQ(indices[CORONAL], 3);
  EXPECT_EQ(indices[AXIAL], 6);
  // The 3D view has no slice plane to pick, so the pure function refuses.
  EXPECT_FALSE(Planes_fromSlicePick(VOLUME3D, 0.1f, 0.1f, factors, ranges, thumbs, indices));
}

TEST_F(PickingTest, WheelStaysWithinTheScrollBarRange) {
  const struct {
    int kind, start, rotation, expected;
  } cases[] = {
      {AXIAL, 9, 120, 9},      {AXIAL, 0, -120, 0},     {AXIAL, 4, 0, 5},
      {SAGITTAL, 39, 120, 39}, {SAGITTAL, 10, -120, 9}, {CORONAL, 19, 1, 19},
  };
  for (const auto& c : cases) {
    it->setPlanePosition(c.kind, c.start);
    MouseEventInfo e = mouse(MOUSE_WHEEL, 10, 10);
    e.wheelRotation = c.rotation;
    it->MouseWheelMoved(e, c.kind);
    EXPECT_EQ(positions[c.kind].value, std::to_string(c.expected)) << c.kind << " from " << c.start;
    EXPECT_EQ(bars[c.kind].getThumbPosition(), c.expected);
    // The slice fraction stays below 1 even on the last slice.
    EXPECT_LT(Interactions::floatParams.cursorPosition[c.kind], 1.0f);
  }
  EXPECT_EQ(Planes_wheelIndex(3, 1, 0), 0);
  MouseEventInfo e = mouse(MOUSE_WHEEL, 10, 10);
  e.wheelRotation = -120;
  it->MouseWheelMoved(e, VOLUME3D);
  // On the 3D view the wheel zooms instead: one step back takes the scale from its reset value to
  // 0.9.
  EXPECT_FLOAT_EQ(it->getScale(), 0.9f);
}

// --- rotation, keys, re-entry ----------------------------------------------------

TEST_F(PickingTest, RotationGate) {
  const struct {
    const char* what;
    int pressX, pressY, x, y;
    int key;
    InteractionMode mode;
    bool left;
    bool rotates;
  } cases[] = {
      {"drag inside", 50, 50, 60, 45, 0, INTERACTION_TRANSFORMATION, true, true},
      {"erasing mode without E", 50, 50, 60, 45, 0, INTERACTION_ERASING, true, true},
      {"starts outside", -5, 50, 60, 45, 0, INTERACTION_TRANSFORMATION, true, false},
      {"ends on the left edge", 50, 50, 0, 45, 0, INTERACTION_TRANSFORMATION, true, false},
      {"ends past the bottom", 50, 50, 60, 100, 0, INTERACTION_TRANSFORMATION, true, false},
      {"E held", 50, 50, 60, 45, KEY_CODE_E, INTERACTION_ERASING, true, false},
      {"M held", 50, 50, 60, 45, KEY_CODE_M, INTERACTION_MEASUREMENT, true, false},
      {"painting", 50, 50, 60, 45, KEY_CODE_P, INTERACTION_PAINTING, true, false},
      {"right button", 50, 50, 60, 45, 0, INTERACTION_TRANSFORMATION, false, false},
  };
  for (const auto& c : cases) {
    it->resetTransformations();
    it->setInteractionMode(c.mode);
    // Keys are pressed on the 3D canvas, the only one that registers them.
    if (c.key) it->KeyPressed(c.key, VOLUME3D);
    const _Matrix16 before = it->getRotationMatrix();
    it->MouseDown(mouse(MOUSE_DOWN, c.pressX, c.pressY, c.left ? MOUSE_BUTTON_LEFT : MOUSE_BUTTON_RIGHT), VOLUME3D);
    it->MouseMove(c.left ? leftDrag(c.x, c.y) : rightDrag(c.x, c.y), VOLUME3D);
    EXPECT_EQ(!sameRotation(before, it->getRotationMatrix()), c.rotates) << c.what;
    // The release and key release return the object to rest before the next case.
    it->MouseUp(mouse(MOUSE_UP, c.x, c.y, MOUSE_BUTTON_LEFT), VOLUME3D);
    if (c.key) it->KeyReleased(c.key, VOLUME3D);
  }
}

// Each gesture redraws the views whose picture it changes, and no others:
// counts per view (sagittal, coronal, axial, 3D, transfer-function canvas).
TEST_F(PickingTest, GesturesRedrawOnlyTheViewsTheyChange) {
  using Counts = std::vector<int>;
  // A wheel event at (10, 10) with the given rotation, built fresh for each case.
  auto wheel = [](int rotation) {
    MouseEventInfo e = mouse(MOUSE_WHEEL, 10, 10);
    e.wheelRotation = rotation;
    return e;
  };
  const struct {
    const char* what;
    QueryToolType tool;
    InteractionMode mode;
    bool drawAxialIn3D;
    std::function<void(Interactions&)> gesture;
    Counts expected;
  } cases[] = {
      {"plain motion over the 3D view", QUERY_NONE, INTERACTION_TRANSFORMATION, false,
       [](Interactions& i) { i.MouseMove(mouse(MOUSE_MOTION, 60, 45), VOLUME3D); }, Counts{0, 0, 0, 0, 0}},
      {"plain motion with the cursor tool", QUERY_CURSOR3D, INTERACTION_TRANSFORMATION, false,
       [](Interactions& i) { i.MouseMove(mouse(MOUSE_MOTION, 60, 45), VOLUME3D); }, Counts{0, 0, 0, 0, 0}},
      {"rotation", QUERY_NONE, INTERACTION_TRANSFORMATION, false,
       [](Interactions& i) {
         i.MouseMove(leftDrag(60, 45), VOLUME3D);
         i.MouseMove(leftDrag(65, 40), VOLUME3D);
       },
       Counts{0, 0, 0, 2, 0}},
      {"rotation in erasing mode without E", QUERY_NONE, INTERACTION_ERASING, false,
       [](Interactions& i) { i.MouseMove(leftDrag(60, 45), VOLUME3D); }, Counts{0, 0, 0, 1, 0}},
      {"rotation with the lens", QUERY_LENS, INTERACTION_TRANSFORMATION, false,
       [](Interactions& i) { i.MouseMove(leftDrag(60, 45), VOLUME3D); }, Counts{0, 0, 0, 1, 0}},
      {"lens drag", QUERY_LENS, INTERACTION_TRANSFORMATION, false,
       [](Interactions& i) { i.MouseMove(rightDrag(20, 90), VOLUME3D); }, Counts{0, 0, 0, 1, 0}},
      {"zoom", QUERY_NONE, INTERACTION_TRANSFORMATION, false,
       [&](Interactions& i) { i.MouseWheelMoved(wheel(120), VOLUME3D); }, Counts{0, 0, 0, 1, 0}},
      {"slice scroll, plane not in the 3D view", QUERY_NONE, INTERACTION_TRANSFORMATION, false,
       [&](Interactions& i) { i.MouseWheelMoved(wheel(-120), AXIAL); }, Counts{0, 0, 1, 0, 0}},
      {"slice scroll, plane drawn in the 3D view", QUERY_NONE, INTERACTION_TRANSFORMATION, true,
       [&](Interactions& i) { i.MouseWheelMoved(wheel(-120), AXIAL); }, Counts{0, 0, 1, 1, 0}},
      {"slice scroll of another plane", QUERY_NONE, INTERACTION_TRANSFORMATION, true,
       [&](Interactions& i) { i.MouseWheelMoved(wheel(-120), SAGITTAL); }, Counts{1, 0, 0, 0, 0}},
      {"release after a rotation", QUERY_NONE, INTERACTION_TRANSFORMATION, false,
       [](Interactions& i) { i.MouseUp(mouse(MOUSE_UP, 60, 45, MOUSE_BUTTON_LEFT), VOLUME3D); }, Counts{0, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    it->setQueryToolType(c.tool);
    it->setInteractionMode(c.mode);
    // The draw-plane flag is static, so it is switched off again after the loop to keep other
    // tests unaffected.
    Interactions::setDrawPlaneSide1(AXIAL, c.drawAxialIn3D);
    it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_LEFT), VOLUME3D);
    // Counts are zeroed after the press so only the gesture's own redraws are compared.
    for (FakeCanvas& canvas : canvases) canvas.refreshes = 0;
    c.gesture(*it);
    Counts counts;
    // Counts are capped at 9 so a runaway redraw loop shows up as 9 instead of a huge number.
    for (const FakeCanvas& canvas : canvases) counts.push_back(std::min(canvas.refreshes, 9));
    EXPECT_EQ(counts, c.expected) << c.what;
  }
  Interactions::setDrawPlaneSide1(AXIAL, false);
}

TEST_F(PickingTest, NestedMouseMoveReturnsAtOnce) {
  // A reference object sees only the outer drag.
  Interactions reference(&volume);
  handBackOrtho(reference, VOLUME3D, 100, 100, 0.25f);
  reference.MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_LEFT), VOLUME3D);
  reference.MouseMove(leftDrag(70, 40), VOLUME3D);

  // A fresh object replaces the fixture's, with only the 3D canvas attached, so the other views
  // play no part.
  it = std::make_unique<Interactions>(&volume);
  handBackOrtho(*it, VOLUME3D, 100, 100, 0.25f);
  it->setCanvas(VOLUME3D, &canvases[VOLUME3D]);
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_LEFT), VOLUME3D);
  // The redraw inside the drag delivers another drag before it returns.
  int nested = 0;
  canvases[VOLUME3D].onRefresh = [&] {
    // Only the first refresh re-enters, which bounds the recursion; the inner drag must be
    // dropped, not applied.
    if (nested++ == 0) it->MouseMove(leftDrag(20, 80), VOLUME3D);
  };
  it->MouseMove(leftDrag(70, 40), VOLUME3D);
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(sameRotation(it->getRotationMatrix(), reference.getRotationMatrix()));
  canvases[VOLUME3D].onRefresh = nullptr;
  // Once the outer call is over, the next one runs.
  it->MouseMove(leftDrag(20, 80), VOLUME3D);
  // Once the outer call has returned, the same drag is applied and the rotation changes.
  EXPECT_FALSE(sameRotation(it->getRotationMatrix(), reference.getRotationMatrix()));
}

TEST_F(PickingTest, KeysArePressedOnThe3DCanvasAndLetGoAnywhere) {
  const struct {
    int code;
    // A pointer to the member that reports whether the key is held, so one loop checks all keys; z
    // and Z both report through isKeyPressedZ.
    bool (Interactions::*flag)() const;
  } keys[] = {{KEY_CODE_E, &Interactions::isKeyPressedE},
              {KEY_CODE_M, &Interactions::isKeyPressedM},
              {KEY_CODE_P, &Interactions::isKeyPressedP},
              {KEY_CODE_Z, &Interactions::isKeyPressedZ},
              {KEY_CODE_z, &Interactions::isKeyPressedZ}};
  for (const auto& k : keys) {
    // Pressing over a slice view or the transfer-function canvas does not hold the key.
    for (int kind : {int(SAGITTAL), int(CORONAL), int(AXIAL), CANVAS_TF}) it->KeyPressed(k.code, kind);
    EXPECT_FALSE(((*it).*k.flag)()) << k.code;
    // Let go over any canvas: the key is no longer held.
    for (int kind : {int(SAGITTAL), int(CORONAL), int(AXIAL), int(VOLUME3D), CANVAS_TF}) {
      it->KeyPressed(k.code, VOLUME3D);
      EXPECT_TRUE(((*it).*k.flag)()) << k.code;
      it->KeyReleased(k.code, kind);
      EXPECT_FALSE(((*it).*k.flag)()) << k.code << " let go on " << kind;
    }
  }
  // The focus went elsewhere: every held key is let go.
  for (int code : {KEY_CODE_E, KEY_CODE_M, KEY_CODE_P, KEY_CODE_Z}) it->KeyPressed(code, VOLUME3D);
  // releaseHeldKeys clears every held key at once, as when focus leaves the canvas.
  it->releaseHeldKeys();
  EXPECT_FALSE(it->isKeyPressedE() || it->isKeyPressedM() || it->isKeyPressedP() || it->isKeyPressedZ());
  // ... so a later drag in erasing mode rotates and erases nothing.
  it->setInteractionMode(INTERACTION_ERASING);
  const _Matrix16 before = it->getRotationMatrix();
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_LEFT), VOLUME3D);
  it->MouseMove(leftDrag(60, 45), VOLUME3D);
  it->MouseUp(mouse(MOUSE_UP, 60, 45, MOUSE_BUTTON_LEFT), VOLUME3D);
  EXPECT_FALSE(sameRotation(before, it->getRotationMatrix()));
  // Every voxel's tag byte is still TAG_NONE, so the drag after releaseHeldKeys erased nothing.
  for (size_t v = 0; v < volume.controlVolume.size(); v += 4) ASSERT_EQ(volume.controlVolume[v], TAG_NONE);
}

TEST_F(PickingTest, KeyIPrintsTheGpuResources) {
  it->KeyPressed(KEY_CODE_I, VOLUME3D);
  // Each limit from FakeHost is printed on its own line with a tab before the colon.
  EXPECT_EQ(out.str(),
            "/*********GPU Resources*********/\n"
            "MaxTextureUnits \t: 10\n"
            "MaxTextureImageUnits \t: 20\n"
            "MaxTextureCoords \t: 30\n"
            "MaxColorAttachments \t: 40\n");
  // Clearing the stream shows the key on a slice view prints nothing at all.
  out.str("");
  it->KeyPressed(KEY_CODE_I, AXIAL);
  EXPECT_EQ(out.str(), "");
}

// --- query tools -------------------------------------------------------------------

TEST_F(CubePickingTest, CursorStartsInTheMiddleAndShowsTheValueItSamples) {
  // A stale value from before: switching the cursor on reads the voxel anew.
  Interactions::intParams.sampleValue = 999;
  // Switching the cursor on places it and the probe at the middle, texture 0.5 of 20 voxels, index
  // 10, and reads that voxel again.
  it->setCursor3D(true);
  EXPECT_TRUE(Interactions::renderVars.useCursor3D);
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(cursor()[a], 0.5f) << a;
    EXPECT_FLOAT_EQ(Interactions::probeVars.probe3DPosition[a], 0.5f) << a;
  }
  EXPECT_EQ(posInfo.label, "Pos3D = 10,10,10");
  EXPECT_EQ(Interactions::intParams.sampleValue, voxelValue(volume, 10, 10, 10));
  EXPECT_EQ(dataValue.label, "Data Value = " + std::to_string(voxelValue(volume, 10, 10, 10)));
  EXPECT_TRUE(posInfo.visible);
  EXPECT_TRUE(dataValue.visible);
  it->setCursor3D(false);
  // Switching off hides both labels.
  EXPECT_FALSE(posInfo.visible);
  EXPECT_FALSE(dataValue.visible);
  // On the far faces the labels name the last voxel, the one the value is read from.
  const float corner[3] = {1.0f, 1.0f, 1.0f};
  // Texture 1 clamps to the last voxel, 19, for both the value read and the label shown.
  it->DualDomainUpdateTF(corner);
  it->DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", corner);
  EXPECT_EQ(posInfo.label, "Pos3D = 19,19,19");
  EXPECT_EQ(dataValue.label, "Data Value = " + std::to_string(voxelValue(volume, 19, 19, 19)));
  // Outside the box the labels keep their text.
  const float outside[3] = {0.5f, 1.2f, 0.5f};
  // y 1.2 lies outside the box, so the labels keep their previous text.
  it->DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", outside);
  EXPECT_EQ(posInfo.label, "Pos3D = 19,19,19");
}

TEST_F(PickingTest, CursorLabelShowsTheVoxelTheValueIsReadFrom) {
  // Normalised (0.25, 0.125, 0.5) is texture (0.5, 0.5, 0.5): voxel (10, 5, 20),
  // not the (5, 1, 20) of dimensions times normalised coordinates.
  const float point[3] = {0.25f, 0.125f, 0.5f};
  it->DualDomainUpdateTF(point);
  it->DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", point);
  EXPECT_EQ(posInfo.label, "Pos3D = 10,5,20");
  EXPECT_EQ(dataValue.label, "Data Value = " + std::to_string(voxelValue(volume, 10, 5, 20)));
}

TEST_F(PickingTest, RadiusAndZoomLabelsShowDiameterAndFactor) {
  it->setUseProbe(true);
  // Radius labels show the diameter with two decimals: radius 0.2 shows 0.40 and 0.3 shows 0.60.
  EXPECT_EQ(probeRadius.label, "0.40");  // the reset radius 0.2
  EXPECT_TRUE(Interactions::probeVars.useProbe3D);
  EXPECT_TRUE(posInfo.visible);
  it->setProbeRadius(0.3f);
  EXPECT_EQ(probeRadius.label, "0.60");
  it->setLensRadius(0.125f);
  EXPECT_EQ(lensRadius.label, "0.25");
  it->setLensFocalZoom(1.5f);
  // The zoom label shows one plus the zoom: 1.5 shows 2.50, and zoom 0 below shows 1.00.
  EXPECT_EQ(lensZoom.label, "2.50");
  it->setUseProbe(false);
  EXPECT_FALSE(posInfo.visible);
}

TEST_F(PickingTest, FocalPointForZoomZeroLiesAt101TimesTheLensDepth) {
  float* lens = Interactions::lensVars.lensPosition;
  lens[0] = 0.5f;
  lens[1] = 0.5f;
  // Object z 0.25 is window depth (1 - 0.25) / 2 = 0.375.
  lens[2] = 0.25f;  // window depth 0.375
  it->setLensFocalZoom(0);
  EXPECT_EQ(lensZoom.label, "1.00");
  const float* focal = Interactions::lensVars.focalPoint;
  float window[3];
  ASSERT_TRUE(it->getWindowsCoordinate(focal, window));
  EXPECT_NEAR(window[2], 101 * 0.375f, 1e-4);
  EXPECT_NEAR(focal[0], 0.5f, 1e-6);  // on the viewing ray through the centre
  EXPECT_NEAR(focal[1], 0.5f, 1e-6);
  // zoom 2: depth 1.5 times; a centre without window coordinates changes nothing.
  float other[3] = {7, 7, 7};
  // The focal point is written to the given output only when the call succeeds.
  ASSERT_TRUE(it->setFocalPoint(lens, 2.0f, other));
  ASSERT_TRUE(it->getWindowsCoordinate(other, window));
  EXPECT_NEAR(window[2], 1.5f * 0.375f, 1e-6);
  // Object z 1 has window depth 0, which has no window coordinates, so no focal point is computed
  // and other stays as it was.
  const float nearCentre[3] = {0.5f, 0.5f, 1.0f};
  other[0] = 7;
  EXPECT_FALSE(it->setFocalPoint(nearCentre, 2.0f, other));
  EXPECT_EQ(other[0], 7.0f);
}

TEST(QueryToolsMathTest, DepthStepOfTheZDrag) {
  // Each step is the drag length over four times the view diagonal, positive only when the drag
  // goes up: (3, -4) in a 30 x 40 view is 5 / (4 x 50) = 0.025, and a zero-sized view gives 0.
  const struct {
    int dx, dy, w, h;
    float step;
  } cases[] = {
      {3, -4, 30, 40, 0.025f}, {3, 4, 30, 40, -0.025f}, {-3, -4, 30, 40, 0.025f},
      {0, 0, 30, 40, -0.0f},   {6, 0, 30, 40, -0.03f},  {1, -1, 0, 0, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(QueryTools_depthStep(c.dx, c.dy, c.w, c.h), c.step) << c.dx << "," << c.dy;
}

TEST_F(CubePickingTest, CursorDragMovesInTheViewPlaneAndInDepthWithZ) {
  it->setQueryToolType(QUERY_CURSOR3D);
  const float start[3] = {0.5f, 0.5f, 0.5f};
  // The constant depth 0.25 is object z 0.5, so the first drag keeps the cursor at that depth.
  it->DualDomainUpdatePlanes(start);  // window depth 0.25
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_RIGHT), VOLUME3D);
  it->MouseMove(rightDrag(30, 10), VOLUME3D);  // without Z: same depth, new place
  // Pixel (30, 10) is object (0.3, 0.9); the label indices are 0.3 x 20 = 6 and 0.9 x 20 = 18,
  // with z 0.5 at 10.
  EXPECT_FLOAT_EQ(cursor()[0], 0.3f);
  EXPECT_FLOAT_EQ(cursor()[1], 0.9f);
  EXPECT_FLOAT_EQ(cursor()[2], 0.5f);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_BLANK);
  EXPECT_EQ(posInfo.label, "Pos3D = 6,18,10");

  // With Z, 40 pixels up: depth + 40 / (4 sqrt(2) 100) = 0.25 + 0.0707, object
  // z = 1 - 2 * 0.3207 = 0.3586, snapped to 0.35; 40 pixels down comes back.
  it->KeyPressed(KEY_CODE_Z, VOLUME3D);
  // A new press starts the Z drag from (30, 50), so its 40-pixel move goes up.
  it->MouseDown(mouse(MOUSE_DOWN, 30, 50, MOUSE_BUTTON_RIGHT), VOLUME3D);
  it->MouseMove(rightDrag(30, 10), VOLUME3D);
  EXPECT_FLOAT_EQ(cursor()[2], 0.35f);
  float window[3];
  ASSERT_TRUE(it->getWindowsCoordinate(cursor(), window));
  EXPECT_GT(window[2], 0.25f);  // away from the viewer
  it->MouseMove(rightDrag(30, 50), VOLUME3D);
  EXPECT_FLOAT_EQ(cursor()[2], 0.45f);  // depth 0.325 - 0.0707: z 0.4914, snapped
  // Holding E stops the drag.
  it->KeyPressed(KEY_CODE_E, VOLUME3D);
  // While E is held the right drag moves nothing.
  it->MouseMove(rightDrag(90, 90), VOLUME3D);
  EXPECT_FLOAT_EQ(cursor()[0], 0.3f);
  it->KeyReleased(KEY_CODE_E, VOLUME3D);
  // A cursor in front of the near depth has no window coordinates: it stays.
  Interactions::floatParams.cursor3DPosition[2] = 1.5f;
  // With the cursor at z 1.5 there is no window position to drag from, so it stays, and the blank
  // cursor shape remains.
  it->MouseMove(rightDrag(70, 70), VOLUME3D);
  EXPECT_FLOAT_EQ(cursor()[0], 0.3f);
  EXPECT_FLOAT_EQ(cursor()[2], 1.5f);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_BLANK);
}

TEST_F(CubePickingTest, ProbeDragMovesTheProbeWithThePencil) {
  it->setQueryToolType(QUERY_PROBE);
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_RIGHT), VOLUME3D);
  // The probe depth is set by hand so the drag's new x and y can be read beside a known z.
  Interactions::probeVars.probe3DPosition[2] = 0.5f;
  it->MouseMove(rightDrag(25, 75), VOLUME3D);
  EXPECT_FLOAT_EQ(Interactions::probeVars.probe3DPosition[0], 0.25f);
  EXPECT_FLOAT_EQ(Interactions::probeVars.probe3DPosition[1], 0.25f);
  EXPECT_EQ(posInfo.label, "Probe 3D=0.25,0.25,0.50");
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_PENCIL);
  // Probe x 0.25 of 20 coronal slices gives index 5.
  EXPECT_EQ(bars[CORONAL].getThumbPosition(), 5);
}

TEST_F(CubePickingTest, KeysBAndFMoveTheCursorAlongTheViewDirection) {
  // A view turned about (1, 2, 2) / 3 by 50 degrees: the direction is minus
  // the third row of the rotation (its inverse is its transpose).
  const double ax = 1 / 3.0, ay = 2 / 3.0, az = 2 / 3.0, t = 50 * M_PI / 180, c = std::cos(t), s = std::sin(t);
  const double r[3][3] = {{c + ax * ax * (1 - c), ax * ay * (1 - c) - az * s, ax * az * (1 - c) + ay * s},
                          {ay * ax * (1 - c) + az * s, c + ay * ay * (1 - c), ay * az * (1 - c) - ax * s},
                          {az * ax * (1 - c) - ay * s, az * ay * (1 - c) + ax * s, c + az * az * (1 - c)}};
  float modelview[16] = {};
  // The 3 x 3 rotation is stored column-major, element (row, col) at 4 x col + row; the
  // translation of -2 keeps the box in front of the camera.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) modelview[4 * col + row] = float(r[row][col]);
  modelview[14] = -2;
  modelview[15] = 1;
  it->setModelViewMatrix(VOLUME3D, modelview);
  const float v[3] = {float(-r[2][0]), float(-r[2][1]), float(-r[2][2])};

  for (int a = 0; a < 3; ++a) Interactions::floatParams.cursor3DPosition[a] = 0.5f;
  // Without the cursor tool B and F move nothing.
  for (int code : {KEY_CODE_B, KEY_CODE_b, KEY_CODE_F, KEY_CODE_f}) it->KeyPressed(code, VOLUME3D);
  // Without the cursor tool the step keys change nothing.
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(cursor()[a], 0.5f) << a;
  it->setQueryToolType(QUERY_CURSOR3D);
  it->KeyPressed(KEY_CODE_B, VOLUME3D);
  // B moves the cursor 0.01 along the view direction, F back by the same amount, lower and upper
  // case alike.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(cursor()[a], 0.5f + 0.01f * v[a], 1e-6) << a;
  // Coronal bar positions follow cursor x times 20 slices.
  EXPECT_EQ(bars[CORONAL].getThumbPosition(), int((0.5f + 0.01f * v[0]) * 20));
  it->KeyPressed(KEY_CODE_f, VOLUME3D);
  it->KeyPressed(KEY_CODE_F, VOLUME3D);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(cursor()[a], 0.5f - 0.01f * v[a], 1e-6) << a;
  it->KeyPressed(KEY_CODE_b, SAGITTAL);  // other canvases ignore keys
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(cursor()[a], 0.5f - 0.01f * v[a], 1e-6) << a;
  // F held down stops the cursor on the faces of the box, on the last slices.
  for (int n = 0; n < 200; ++n) it->KeyPressed(KEY_CODE_F, VOLUME3D);
  for (int a = 0; a < 3; ++a) {
    EXPECT_GE(cursor()[a], 0.0f) << a;
    EXPECT_LE(cursor()[a], 1.0f) << a;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(bars[k].getThumbPosition(), 0) << k;
    EXPECT_LE(std::stoi(positions[k].value), 19) << k;
  }
  const std::string label = posInfo.label;
  // No label index may reach 20, one past the last voxel of the cube.
  EXPECT_EQ(label.find("20"), std::string::npos) << label;
}

TEST_F(CubePickingTest, SphereOfRadiusHalfMarksADiameterOfOne) {
  // A stale sphere tag at the corner and a non-zero third channel at (3, 3, 3) show that
  // voxelizing clears old marks.
  volume.controlVolume[size_t(4 * DCMData_voxelIndex(volume, 0, 0, 0))] = TAG_SPHERE;  // an old mark
  volume.controlVolume[size_t(4 * DCMData_voxelIndex(volume, 3, 3, 3) + 2)] = 9;
  for (int a = 0; a < 3; ++a) Interactions::floatParams.cursor3DPosition[a] = 0.5f;
  it->setProbeRadius(0.5f);
  const int uploadsBefore = uploader.uploads;
  it->KeyPressed(KEY_CODE_V, VOLUME3D);
  int row = 0;
  for (int i = 0; i < 20; ++i) row += tag(i, 10, 10) == TAG_SPHERE;
  // A radius of 0.5 around the centre spans the whole unit cube on each axis, so the full row and
  // column of 20 voxels are marked.
  EXPECT_EQ(row, 20);  // the whole width: diameter 1
  int column = 0;
  for (int j = 0; j < 20; ++j) column += tag(10, j, 10) == TAG_SPHERE;
  EXPECT_EQ(column, 20);
  EXPECT_EQ(tag(0, 0, 0), TAG_NONE);  // corner outside the sphere, old mark cleared
  EXPECT_EQ(tag(19, 19, 19), TAG_NONE);
  // The third channel at (3, 3, 3) is cleared back to 0.
  EXPECT_EQ(tag(3, 3, 3, 2), 0);
  EXPECT_GT(uploader.uploads, uploadsBefore);
  EXPECT_EQ(host.caption, "");

  // A sphere around a point far from the volume marks nothing and says so.
  for (int a = 0; a < 3; ++a) Interactions::floatParams.cursor3DPosition[a] = 5.0f;
  it->setProbeRadius(0.1f);
  // The far sphere reaches no voxel: it returns 0 marked voxels and the host shows a message.
  EXPECT_EQ(it->VoxelizationOfSphere(TAG_SPHERE), 0);
  EXPECT_EQ(tag(10, 10, 10), TAG_NONE);
  EXPECT_EQ(host.caption, "Selection process");
  EXPECT_EQ(host.text,
            "Nothing sample data was selected: \n\nPlease, drag the selection geometry near/into volume data.");
}

TEST_F(CubePickingTest, LensFollowsPicksAndKeepsItsPlaceOverBackground) {
  std::vector<float> image(100 * 100, 0.25f);
  for (int row = 45; row < 55; ++row)
    for (int col = 45; col < 55; ++col) image[size_t(row * 100 + col)] = 1.0f;  // background in the middle
  ASSERT_TRUE(it->setDepthBuffer3D(image.data(), 100, 100));
  float* lens = Interactions::lensVars.lensPosition;
  lens[0] = 0.1f;
  lens[1] = 0.2f;
  lens[2] = 0.3f;
  it->setLensMode(true);
  EXPECT_TRUE(Interactions::lensVars.useLens);
  EXPECT_EQ(lensRadius.label, "0.40");
  // Turning the lens on picks at the view centre, which is background, so the position is kept and
  // the depth stays 0.
  EXPECT_FLOAT_EQ(lens[0], 0.1f);  // centre is background: kept
  EXPECT_EQ(Interactions::lensVars.lensDepth, 0.0f);

  it->setQueryToolType(QUERY_LENS);
  it->MouseMove(rightDrag(20, 70), VOLUME3D);
  // Pixel (20, 70) is object (0.2, 0.3) and depth 0.25 is z 0.5.
  EXPECT_FLOAT_EQ(lens[0], 0.2f);
  EXPECT_FLOAT_EQ(lens[1], 0.3f);
  EXPECT_FLOAT_EQ(lens[2], 0.5f);
  EXPECT_FLOAT_EQ(Interactions::lensVars.lensDepth, 0.25f);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_BLANK);
  it->MouseMove(rightDrag(50, 50), VOLUME3D);  // background: stays
  EXPECT_FLOAT_EQ(lens[0], 0.2f);
  // Over background the lens stays put and the arrow cursor returns.
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_ARROW);

  // A rotation re-places the lens at the view centre, now on the volume,
  // with the matrices and depth of the frame drawn after the rotation, not
  // those of the frame before it.
  handBackOrtho(*it, VOLUME3D, 100, 100, 0.4f);
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_LEFT), VOLUME3D);
  const long framesBefore = canvases[VOLUME3D].refreshes;
  it->MouseMove(leftDrag(60, 40), VOLUME3D);
  // The rotation alone does not move the lens; it waits for the next frame's depth copy.
  EXPECT_FLOAT_EQ(lens[0], 0.2f) << "placed only once the turned view is drawn";
  EXPECT_GT(canvases[VOLUME3D].refreshes, framesBefore);
  float turned[16];
  std::copy(kIdentity, kIdentity + 16, turned);
  turned[12] = -0.1f;  // the new frame's view moved the volume left
  it->setModelViewMatrix(VOLUME3D, turned);
  std::vector<float> newDepth(100 * 100, 0.3f);
  ASSERT_TRUE(it->setDepthBuffer3D(newDepth.data(), 100, 100));
  // With the volume shifted by -0.1 the centre pixel is object x 0.6, and the new depth 0.3 is z 1
  // - 2 x 0.3 = 0.4.
  EXPECT_FLOAT_EQ(lens[0], 0.6f);
  EXPECT_FLOAT_EQ(lens[1], 0.5f);
  EXPECT_NEAR(lens[2], 0.4f, 1e-6);
  EXPECT_FLOAT_EQ(Interactions::lensVars.lensDepth, 0.3f);
}

// --- eraser and noise ------------------------------------------------------------------

TEST_F(PickingTest, EraserMarksBrushBlocksAndCommitsOnRelease) {
  // Depth 0.25 everywhere: z = 0.5, voxel k 20. Pixel (25, 80): x 0.25 -> i 10, y 0.2 -> j 8.
  volume.controlVolume[size_t(4 * DCMData_voxelIndex(volume, 11, 9, 21))] = TAG_POR;  // an earlier tag
  it->setInteractionMode(INTERACTION_ERASING);
  const int uploadsBefore = uploader.uploads;
  // A click without E erases nothing.
  it->MouseDown(mouse(MOUSE_DOWN, 25, 80, MOUSE_BUTTON_LEFT), VOLUME3D);
  it->MouseUp(mouse(MOUSE_UP, 25, 80, MOUSE_BUTTON_LEFT), VOLUME3D);
  for (size_t v = 0; v < volume.controlVolume.size(); v += 4)
    ASSERT_EQ(volume.controlVolume[v], v == size_t(4 * DCMData_voxelIndex(volume, 11, 9, 21)) ? TAG_POR : TAG_NONE);
  // With E the press marks a block and uploads nothing yet.
  it->KeyPressed(KEY_CODE_E, VOLUME3D);
  it->MouseDown(mouse(MOUSE_DOWN, 25, 80, MOUSE_BUTTON_LEFT), VOLUME3D);
  // Brush size 3 marks the 3 x 3 x 3 block centred on (10, 8, 20), leaving the earlier tag as it
  // was.
  for (int k = 19; k <= 21; ++k)
    for (int j = 7; j <= 9; ++j)
      for (int i = 9; i <= 11; ++i)
        EXPECT_EQ(tag(i, j, k), (i == 11 && j == 9 && k == 21) ? TAG_POR : TAG_ERASING) << i << j << k;
  EXPECT_EQ(tag(12, 8, 20), TAG_NONE);
  EXPECT_EQ(tag(10, 6, 20), TAG_NONE);
  EXPECT_EQ(uploader.uploads, uploadsBefore + 1);  // the release above; nothing on the press

  // Drag with E: a block at each pick, uploaded, spray can, no rotation.
  const _Matrix16 before = it->getRotationMatrix();
  it->MouseMove(leftDrag(40, 90), VOLUME3D);  // x 0.4 -> i 16, y 0.1 -> j 4
  EXPECT_TRUE(sameRotation(before, it->getRotationMatrix()));
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_SPRAYCAN);
  // Each picked drag step uploads once, unlike the press.
  EXPECT_EQ(uploader.uploads, uploadsBefore + 2);
  it->MouseMove(leftDrag(30, 85), VOLUME3D);  // x 0.3 -> i 12, y 0.15 -> j 6
  // The pick at (30, 85) centres a block on (12, 6, 20), which includes (13, 5, 21).
  EXPECT_EQ(tag(13, 5, 21), TAG_ERASING);
  // Over background the spray can still shows and nothing is marked.
  handBackOrtho(*it, VOLUME3D, 100, 100, 1.0f);
  it->MouseMove(leftDrag(5, 95), VOLUME3D);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_SPRAYCAN);
  EXPECT_EQ(tag(0, 0, 20), TAG_NONE);

  it->MouseUp(mouse(MOUSE_UP, 5, 95, MOUSE_BUTTON_LEFT), VOLUME3D);
  // Release turns every erasing tag into erased and uploads; no erasing tag remains anywhere.
  EXPECT_EQ(tag(10, 8, 20), TAG_ERASED);
  EXPECT_EQ(tag(13, 5, 21), TAG_ERASED);
  EXPECT_EQ(tag(11, 9, 21), TAG_POR);
  for (uint8_t b : volume.controlVolume) ASSERT_NE(b, TAG_ERASING);

  // Reset restores erased voxels only.
  cv->clearControlVolume(0, TAG_ERASED);
  EXPECT_EQ(tag(10, 8, 20), TAG_NONE);
  EXPECT_EQ(tag(11, 9, 21), TAG_POR);

  // A left drag without E, press to release, rotates and erases nothing.
  handBackOrtho(*it, VOLUME3D, 100, 100, 0.25f);
  it->KeyReleased(KEY_CODE_E, VOLUME3D);
  const LargeBytes tags = volume.controlVolume;
  const _Matrix16 still = it->getRotationMatrix();
  it->MouseDown(mouse(MOUSE_DOWN, 50, 50, MOUSE_BUTTON_LEFT), VOLUME3D);
  it->MouseMove(leftDrag(45, 55), VOLUME3D);
  it->MouseUp(mouse(MOUSE_UP, 45, 55, MOUSE_BUTTON_LEFT), VOLUME3D);
  EXPECT_FALSE(sameRotation(still, it->getRotationMatrix()));
  EXPECT_TRUE(volume.controlVolume == tags);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_ARROW);
}

TEST(NoiseThresholdTest, FractionOfTheLargestStoredValue) {
  const struct {
    unsigned value;
    int bitsStored, elementBits;
    float fraction;
  } cases[] = {
      {0, 12, 16, 0.0f}, {4095, 12, 16, 1.0f}, {2048, 12, 16, float(2048.0 / 4095.0)},
      {255, 8, 8, 1.0f}, {255, 0, 8, 1.0f},    {65535, 0, 16, 1.0f},
      {100, 0, 0, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(NoiseThreshold_fraction(c.value, c.bitsStored, c.elementBits), c.fraction) << c.value;
}

TEST_F(PickingTest, NoiseThresholdRedrawsTheViews) {
  volume.bitsStored = 8;
  canvases[VOLUME3D].refreshes = 0;
  // With 8 stored bits, 51 / 255 = 0.2, and the 3D view is redrawn once.
  it->setNoiseThreshold(51);
  EXPECT_FLOAT_EQ(Interactions::floatParams.noiseThreshold, 0.2f);
  EXPECT_EQ(canvases[VOLUME3D].refreshes, 1);
}

// --- painting and measuring --------------------------------------------------------------

TEST_F(CubePickingTest, PaintingRecordsPickedPixelsAndBuildsTheSurfaceOnRelease) {
  it->setInteractionMode(INTERACTION_PAINTING);
  // Resetting the buffers sizes the paint mask to the 100 x 100 view and starts an empty mesh.
  it->ResetInteractionsBuffers();
  EXPECT_EQ(it->getCurvilinearSession().getBufferWidth(), 100);
  EXPECT_EQ(it->getCurvilinearSession().getPaintMask().size(), 100u * 100u);
  ASSERT_NE(it->getMesh(), nullptr);
  EXPECT_EQ(it->getMesh()->vertexCount(), 0u);

  it->KeyPressed(KEY_CODE_P, VOLUME3D);
  it->MouseDown(mouse(MOUSE_DOWN, 20, 20, MOUSE_BUTTON_LEFT), VOLUME3D);
  const _Matrix16 before = it->getRotationMatrix();
  const int outline[][2] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 21}};
  for (const auto& p : outline) it->MouseMove(leftDrag(p[0], p[1]), VOLUME3D);
  EXPECT_TRUE(sameRotation(before, it->getRotationMatrix()));
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_PENCIL);
  EXPECT_EQ(host.begins, 1);
  // Five drag steps each draw one feedback line.
  EXPECT_EQ(host.lines, 5);
  // The mask is indexed row by column: pixel (80, 20) is entry 20 x 100 + 80.
  EXPECT_EQ(it->getCurvilinearSession().getPaintMask()[20 * 100 + 80], 1);
  EXPECT_EQ(it->getCurvilinearSession().getPaintMask()[50 * 100 + 50], 0);

  // Release closes the outline: the mask is filled inside, a mesh is built, painted voxels are
  // tagged, and the mode returns to transformation.
  it->MouseUp(mouse(MOUSE_UP, 20, 21, MOUSE_BUTTON_LEFT), VOLUME3D);
  EXPECT_EQ(it->getInteractionMode(), INTERACTION_TRANSFORMATION);
  EXPECT_EQ(host.restores, 1);
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_ARROW);
  EXPECT_EQ(it->getCurvilinearSession().getPaintMask()[50 * 100 + 50], 1);  // filled
  ASSERT_NE(it->getMesh(), nullptr);
  EXPECT_GT(it->getMesh()->vertexCount(), 4u);
  int painted = 0;
  for (size_t v = 0; v < volume.controlVolume.size(); v += 4) painted += volume.controlVolume[v] == TAG_PAINTED;
  EXPECT_GT(painted, 0);

  // A view resized since "Paint" builds nothing.
  it->ResetInteractionsBuffers();
  handBackOrtho(*it, VOLUME3D, 90, 100, 0.25f);
  std::string message;
  // A view resized since the buffers were made builds no mesh and reports why.
  EXPECT_FALSE(it->MakeMeshFromPaintedSamples(&message));
  EXPECT_EQ(message, "No compatible size");
}

TEST_F(PickingTest, MeasuringWithMPlacesTheCurrentItem) {
  FakeTree tree;
  cv->initMeasurementTree(&tree);
  it->addPOI();
  ASSERT_NE(it->getCurrentTreeItem(), kNoMeasurementItem);
  ASSERT_EQ(cv->getPOIList().size(), 1u);
  const Point3D& poi = cv->getPOIList()[0].point;
  it->setInteractionMode(INTERACTION_MEASUREMENT);
  // Without M held the press leaves the point unset.
  it->MouseDown(mouse(MOUSE_DOWN, 25, 80, MOUSE_BUTTON_LEFT), VOLUME3D);  // M up: nothing
  EXPECT_TRUE(ControlVolume::isUnset(poi));
  it->KeyPressed(KEY_CODE_M, VOLUME3D);
  const int uploadsBefore = uploader.uploads;
  it->MouseDown(mouse(MOUSE_DOWN, 25, 80, MOUSE_BUTTON_LEFT), VOLUME3D);
  // The point is stored in texture units: pixel 25 is object x 0.25 over the 0.5 extent, 0.5; row
  // 80 is object y 0.2 over 0.25, 0.8.
  EXPECT_FLOAT_EQ(poi.x, 0.5f);
  EXPECT_FLOAT_EQ(poi.y, 0.8f);
  EXPECT_FLOAT_EQ(poi.z, 0.5f);
  EXPECT_GT(uploader.uploads, uploadsBefore);
  it->MouseMove(leftDrag(30, 80), VOLUME3D);
  EXPECT_FLOAT_EQ(poi.x, 0.6f);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_BULLSEYE);
  it->KeyReleased(KEY_CODE_M, VOLUME3D);
  // Once M is released the drag no longer moves the point and the arrow cursor returns.
  it->MouseMove(leftDrag(35, 80), VOLUME3D);
  EXPECT_FLOAT_EQ(poi.x, 0.6f);
  EXPECT_EQ(canvases[VOLUME3D].shape, CURSOR_SHAPE_ARROW);

  // A line gets a vertex per M-drag step on its item.
  it->addLINE();
  it->KeyPressed(KEY_CODE_M, VOLUME3D);
  it->MouseDown(mouse(MOUSE_DOWN, 10, 90, MOUSE_BUTTON_LEFT), VOLUME3D);
  it->MouseMove(leftDrag(20, 90), VOLUME3D);
  ASSERT_EQ(cv->getLineList().size(), 1u);
  // The press and one drag step each add a vertex, two in all.
  EXPECT_EQ(cv->getLineList()[0].points.size(), 2u);

  // Selecting the POI again and deleting it removes only the POI.
  const MeasurementItemId poiItem = cv->getPOIList()[0].treeId;
  // Clicking the POI's tree item makes it the current item, so removal applies to it and not to
  // the line.
  it->TreeClick(poiItem);
  EXPECT_EQ(it->getCurrentTreeItem(), poiItem);
  it->removeTreePoint();
  EXPECT_TRUE(cv->getPOIList().empty());
  EXPECT_EQ(cv->getLineList().size(), 1u);
}

// --- curvilinear crop -------------------------------------------------------------------

// A 16-voxel cube of 1 mm (8 bits): one crop step is 3/16/6 = 1/32 in texture
// units, exact in float, so the crop takes 10 steps (depth 0.3125). The 3D
// view sees the flat surface z = 0.5 of the box head-on.
class CropTest : public PickingTest {
 protected:
  CropTest() : PickingTest(16, 16, 16) {}

  // "Paint", a square outline from (lo, lo) to (hi, hi) with P held, release.
  void paintSquare(int lo, int hi) {
    it->setInteractionMode(INTERACTION_PAINTING);
    it->ResetInteractionsBuffers();
    it->KeyPressed(KEY_CODE_P, VOLUME3D);
    it->MouseDown(mouse(MOUSE_DOWN, lo, lo, MOUSE_BUTTON_LEFT), VOLUME3D);
    // The last point, one pixel below the start, closes the square.
    const int outline[][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo + 1}};
    for (const auto& p : outline) it->MouseMove(leftDrag(p[0], p[1]), VOLUME3D);
    it->MouseUp(mouse(MOUSE_UP, lo, lo + 1, MOUSE_BUTTON_LEFT), VOLUME3D);
    it->KeyReleased(KEY_CODE_P, VOLUME3D);
  }
  float firstVertexZ() const {
    std::vector<long> ids;
    it->getMesh()->getAllVertices(&ids);
    // The z of the first vertex id shows how far the mesh has moved along the crop.
    return static_cast<const Point3D*>(it->getMesh()->getVGeomPtr(ids.front()))->z;
  }

  FakeGauge gauge;
};

TEST_F(CropTest, CropRunsOnlyWithoutAModeAndVoxelizesEveryStep) {
  ASSERT_EQ(volume.dataType, DATA_8BIT);
  ASSERT_FLOAT_EQ(it->getDisplaceOffset(), 1.0f / 32.0f);
  it->setProgressBar(&gauge);
  paintSquare(20, 80);
  ASSERT_NE(it->getMesh(), nullptr);
  ASSERT_EQ(it->getMesh()->vertexCount(), 16u);  // grid samples 32, 48, 64, 80 on both axes

  // The host voxelizes the mesh: it sees the depth reached and the surface
  // one step further in.
  std::vector<float> depths, heights;
  host.onVoxelize = [&] {
    depths.push_back(it->getSlicingDepth());
    heights.push_back(firstVertexZ());
  };
  // Cropping refuses in every interaction mode, so no step is voxelized and the gauge is not
  // touched.
  for (InteractionMode mode :
       {INTERACTION_TRANSFORMATION, INTERACTION_PAINTING, INTERACTION_ERASING, INTERACTION_MEASUREMENT}) {
    it->setInteractionMode(mode);
    EXPECT_FALSE(it->ProcessCropping()) << mode;
  }
  EXPECT_TRUE(depths.empty());
  EXPECT_EQ(gauge.updates, 0);

  const float built = firstVertexZ();
  const int uploads = uploader.uploads;
  it->setInteractionMode(INTERACTION_NONE);
  ASSERT_TRUE(it->ProcessCropping());
  EXPECT_EQ(it->getCurvilinearSession().getCropStepCount(), 10);
  ASSERT_EQ(depths.size(), 10u);
  for (int n = 1; n <= 10; ++n) {
    // Depth reaches n / 32 after step n, ending at 10 / 32 = 0.3125.
    EXPECT_FLOAT_EQ(depths[n - 1], n / 32.0f) << n;
    // Five more steps out, then one step in before each voxelization.
    EXPECT_NEAR(heights[n - 1], built + (5 - n) / 32.0f, 1e-6f) << n;
  }
  EXPECT_FLOAT_EQ(it->getSlicingDepth(), 10 / 32.0f);
  EXPECT_EQ(gauge.range, 100);
  // One progress value per step, recorded before the step runs, from 0 up to 93 of the range 100.
  EXPECT_EQ(gauge.values, (std::vector<int>{0, 10, 20, 31, 41, 52, 62, 72, 83, 93}));
  EXPECT_EQ(gauge.updates, 10);
  // The steps upload nothing; the control volume is sent once after the last.
  EXPECT_EQ(uploader.uploads, uploads + 1);  // one upload at the end
  EXPECT_EQ(it->getInteractionMode(), INTERACTION_NONE);
}

TEST_F(CropTest, CropWithoutEnoughSamples) {
  int voxelizations = 0;
  host.onVoxelize = [&] { ++voxelizations; };
  it->setProgressBar(&gauge);

  // "Paint" without painting: no mesh to move, a line and a box.
  it->setInteractionMode(INTERACTION_PAINTING);
  it->ResetInteractionsBuffers();
  it->setInteractionMode(INTERACTION_NONE);
  const int uploads = uploader.uploads;
  std::string why;
  // With no painted region the crop prints a request for reference samples, gives a reason and
  // uploads nothing.
  EXPECT_FALSE(it->ProcessCropping(&why));
  EXPECT_NE(out.str().find("Reference samples should be selected first\n"), std::string::npos);
  EXPECT_NE(why.find("no painted region"), std::string::npos) << why;
  EXPECT_EQ(uploader.uploads, uploads);

  // Four samples (32 and 48 on both axes): a mesh too small to peel. The
  // crop refuses and says why; nothing moves.
  paintSquare(30, 50);
  ASSERT_EQ(it->getMesh()->vertexCount(), 4u);
  const float built = firstVertexZ();
  const int uploadsAfterPainting = uploader.uploads;
  it->setInteractionMode(INTERACTION_NONE);
  why.clear();
  EXPECT_FALSE(it->ProcessCropping(&why));
  EXPECT_NE(why.find("too small"), std::string::npos) << why;
  EXPECT_EQ(it->getCurvilinearSession().getCropStepCount(), 0);
  EXPECT_FLOAT_EQ(it->getSlicingDepth(), 0.0f);
  EXPECT_FLOAT_EQ(firstVertexZ(), built);
  EXPECT_EQ(voxelizations, 0);
  EXPECT_TRUE(gauge.values.empty());
  EXPECT_EQ(uploader.uploads, uploadsAfterPainting);
}

TEST_F(CropTest, DepthAndClearRedrawTheFourViews) {
  paintSquare(20, 80);
  ASSERT_GT(it->getMesh()->vertexCount(), 0u);
  auto refreshes = [&] {
    std::vector<int> r;
    for (int k = 0; k < 5; ++k) r.push_back(canvases[k].refreshes);
    return r;
  };
  const std::vector<int> before = refreshes();
  // Setting the slicing depth redraws the four views once each but not the transfer-function
  // canvas.
  it->setDepthOfSlicing(0.25f);
  EXPECT_FLOAT_EQ(Interactions::floatParams.depthSlicing, 0.25f);
  std::vector<int> after = refreshes();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], before[k] + 1) << k;
  EXPECT_EQ(after[CANVAS_TF], before[CANVAS_TF]);

  // Clearing resets the depth to 0, empties the mesh of vertices and faces, and redraws the four
  // views again.
  it->ClearInteractionPaintingBuffer();
  EXPECT_FLOAT_EQ(Interactions::floatParams.depthSlicing, 0.0f);
  ASSERT_NE(it->getMesh(), nullptr);
  EXPECT_EQ(it->getMesh()->vertexCount(), 0u);
  EXPECT_EQ(it->getMesh()->faceCount(), 0u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(refreshes()[k], after[k] + 1) << k;
}

}  // namespace
