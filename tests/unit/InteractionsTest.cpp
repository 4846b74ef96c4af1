/*
 * Exercises the Interactions controller and its CurvilinearSession with Google Test, wiring fake
 * canvases, scroll bars, text fields and labels in place of real widgets. The fakes record what
 * the controller asks of them: each canvas call goes into one shared Log, and bars, fields and
 * labels keep the last values they were given. The settings records (floatParams, intParams,
 * probeVars, lensVars, renderVars) are static and outlive any one Interactions object, so the
 * fixture calls resetStaticParams before every test and tests reset them again where they check
 * it. Tests that read bars or fields must register the widgets with wireEverything and then call
 * initSliceScrollBars before moving planes. The checks cover slice ranges, reset, redraw order,
 * preset rotations, scale bounds, handed-back depth buffers and matrices, mesh freeing, paint
 * masks and the static settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderReference.h"
#include "VolumeBuilder.h"
#include "data/DCMDataStruct.h"
#include "interaction/InteractionMath.h"
#include "interaction/Interactions.h"
#include "mesh/Mesh.h"

namespace {

// Every fake appends "<name>.<call>" to one shared log, so tests can check
// the order in which widgets are touched.
using Log = std::vector<std::string>;

// Records each call as "<name>.<call>" and draws nothing; the cursor shape passed in is dropped
// and only ".cursor" is logged.
struct FakeCanvas : CanvasView {
  FakeCanvas(Log* log, std::string name) : log(log), name(std::move(name)) {}
  void refresh() override { log->push_back(name + ".refresh"); }
  void makeCurrent() override { log->push_back(name + ".makeCurrent"); }
  void setFocus() override { log->push_back(name + ".setFocus"); }
  void setCursorShape(CanvasCursorShape) override { log->push_back(name + ".cursor"); }
  Log* log;
  std::string name;
};

// Keeps only the position and range it was given; thumb starts at -1, so a bar the controller
// never set can be told apart from one at slice 0.
struct FakeScrollBar : ScrollBarView {
  void setScrollbar(int position, int thumbSize, int r, int pageSize) override {
    thumb = position;
    range = r;
    ++setups;
    (void)thumbSize;
    (void)pageSize;
  }
  int getRange() const override { return range; }
  int getThumbPosition() const override { return thumb; }
  void setThumbPosition(int position) override { thumb = position; }
  int range = 0;
  int thumb = -1;
  // Counts setScrollbar calls; the range test does not read it.
  int setups = 0;
};

struct FakeText : TextFieldView {
  void setValue(const std::string& text) override { value = text; }
  std::string getValue() const override { return value; }
  std::string value;
};

// visible starts true, so a test can only see a hidden label if show(false) was actually called.
struct FakeLabel : LabelView {
  void setLabel(const std::string& text) override { label = text; }
  void show(bool v) override { visible = v; }
  std::string label;
  bool visible = true;
};

// A volume whose three dimensions differ: 10 wide, 20 high, 30 deep.
_DCMDataStruct makeVolume(int w = 10, int h = 20, int d = 30, float dx = 1, float dy = 1, float dz = 2) {
  // The default spacing of 1, 1, 2 makes z voxels twice as deep, which the voxel-size and
  // displacement expectations below depend on.
  return testdata::VolumeBuilder(w, h, d).spacing(dx, dy, dz).extents().build();
}

// Each test gets new fakes, an empty log and a new 10 x 20 x 30 volume.
class InteractionsTest : public ::testing::Test {
 protected:
  // The static settings records persist from one test to the next, so they are rebuilt from this
  // test's volume first; the member volume is already built when SetUp runs.
  void SetUp() override { Interactions::resetStaticParams(volume); }

  // Registers four view canvases, the TF canvas, bars and fields.
  void wireEverything(Interactions& it) {
    // Kinds 0 to 4 go to the canvases in array order, so the array order must match the SAGITTAL,
    // CORONAL and AXIAL constants, with 3 as the 3D view and 4 as the transfer-function canvas.
    for (int k = 0; k < 5; ++k) it.setCanvas(k, &canvases[k]);
    for (int k = 0; k < 3; ++k) {
      it.setScrollBar(k, &bars[k]);
      // Each of the three planes gets its own position field and slice-count field.
      it.setStaticText(k, &positions[k], &counts[k]);
    }
    it.SetStaticTextCursor3DPosInfo(&posInfo);
    it.SetStaticTextCursor3DDataValue(&dataValue);
  }

  _DCMDataStruct volume = makeVolume();
  Log log;
  // These names are the prefixes the redraw tests look for in the log.
  FakeCanvas canvases[5] = {{&log, "sagittal"}, {&log, "coronal"}, {&log, "axial"}, {&log, "3d"}, {&log, "tf"}};
  FakeScrollBar bars[3];
  FakeText positions[3], counts[3];
  FakeLabel posInfo, dataValue;
};

// Checks the defaults and that an object with no widgets survives calls that would otherwise
// update bars, fields or canvases.
TEST_F(InteractionsTest, ConstructionWithoutWidgets) {
  Interactions it(&volume);
  EXPECT_EQ(it.getInteractionMode(), INTERACTION_TRANSFORMATION);
  EXPECT_EQ(it.getQueryToolType(), QUERY_NONE);
  EXPECT_FALSE(it.isBoundingBoxChecked());
  EXPECT_EQ(it.getMesh(), nullptr);
  // With spacings 1, 1, 2 over dims 10, 20, 30: 0.1 + 0.05 + 0.0667 = 0.2167, and dividing by 6
  // gives about 0.0361, half the mean of the three ratios.
  EXPECT_FLOAT_EQ(it.getDisplaceOffset(), (1.0f / 10 + 1.0f / 20 + 2.0f / 30) / 6);
  // The mean of the three spacings: (1 + 1 + 2) / 3 = 4/3.
  EXPECT_FLOAT_EQ(it.getVoxelSizeInMM(), 4.0f / 3);
  it.resetTransformations();  // no widget registered: nothing to update, nothing to crash
  it.RefreshCanvas(3);
  it.setPlanePosition(1, 3);
  // Passing the volume to the constructor does not fill the dims; they stay 0 until
  // LoadInteractionVolume.
  EXPECT_EQ(it.getVolumeDims()[0], 0);
  it.LoadInteractionVolume(&volume);
  EXPECT_EQ(it.getVolumeDims()[0], 10);
  EXPECT_EQ(it.getVolumeDims()[1], 20);
  EXPECT_EQ(it.getVolumeDims()[2], 30);
  // 10 * 20 * 30 = 6000 voxels.
  EXPECT_EQ(it.getVoxelCount(), 6000);
}

TEST_F(InteractionsTest, EachSliceBarCountsTheSlicesAlongItsPlaneAxis) {
  Interactions it(&volume);
  wireEverything(it);
  // Needs the bars and fields registered by wireEverything, otherwise there is nothing to set up.
  it.initSliceScrollBars();
  // Sagittal moves along z (depth), coronal along x (width), axial along y (height).
  const int expected[3] = {30, 10, 20};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bars[k].getRange(), expected[k]) << k;
    EXPECT_EQ(it.getSliceRange(k), expected[k]) << k;
    EXPECT_EQ(counts[k].value, std::to_string(expected[k])) << k;
    // The free function gives the same counts without an Interactions object or any widgets.
    EXPECT_EQ(Interactions_sliceCount(&volume, k), expected[k]) << k;
  }
  // Kind 3 is the 3D view, which has no slices, so its range is 0.
  EXPECT_EQ(it.getSliceRange(3), 0);
}

TEST_F(InteractionsTest, ResetPutsEveryPlaneOnItsMiddleSlice) {
  // Without bars the ranges are the slice counts; with bars, the bars' ranges.
  for (bool withWidgets : {false, true}) {
    Interactions it(&volume);
    if (withWidgets) {
      wireEverything(it);
      it.initSliceScrollBars();
    }
    it.resetTransformations();
    // Both with and without widgets, every plane sits at the fraction 0.5 of its axis.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Interactions::floatParams.cursorPosition[k], 0.5f) << k;
    if (withWidgets) {
      // Half of each range: 30/2 = 15, 10/2 = 5, 20/2 = 10.
      const int middle[3] = {15, 5, 10};
      const char* total[3] = {"30", "10", "20"};
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bars[k].getThumbPosition(), middle[k]) << k;
        EXPECT_EQ(positions[k].value, std::to_string(middle[k])) << k;
        EXPECT_EQ(counts[k].value, total[k]) << k;
      }
    }
  }
  // The last slice of every axis is reachable: index range-1 gives a fraction below 1.
  Interactions it(&volume);
  it.setSlicingPlanePosition(SAGITTAL, 29);
  // 29/30 is about 0.967, so the last index stays inside the axis.
  EXPECT_FLOAT_EQ(Interactions::floatParams.cursorPosition[SAGITTAL], 29.0f / 30.0f);
}

// Loops over the four query tools and checks what reset clears (key state, scale, translation,
// positions), what it keeps (mode, tool, tool sizes) and which labels it shows.
TEST_F(InteractionsTest, ResetRestoresTheViewAndKeepsModeToolAndSizes) {
  const struct {
    QueryToolType tool;
    bool posShown, valueShown;
  } cases[] = {
      {QUERY_NONE, false, false}, {QUERY_CURSOR3D, true, true}, {QUERY_PROBE, true, false}, {QUERY_LENS, false, false}};
  for (const auto& c : cases) {
    // Tags every failure inside the loop with the tool being tested.
    SCOPED_TRACE(c.tool);
    Interactions it(&volume);
    wireEverything(it);
    it.initSliceScrollBars();
    it.setInteractionMode(INTERACTION_ERASING);
    it.setQueryToolType(c.tool);
    it.incrementScale(0.5f);
    it.KeyPressed(69, VOLUME3D);  // E held
    // Sizes the query-tools sliders set.
    Interactions::probeVars.probeRadius = 0.3f;
    Interactions::lensVars.lensRadius = 0.35f;
    Interactions::lensVars.lensZooming = 3;
    // Every change made above must be sorted into cleared or kept by this one call.
    it.resetTransformations();
    EXPECT_EQ(it.getInteractionMode(), INTERACTION_ERASING);
    EXPECT_EQ(it.getQueryToolType(), c.tool);
    EXPECT_FALSE(it.isKeyPressedE());
    EXPECT_FLOAT_EQ(it.getScale(), 1.0f);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(it.getTranslation(a), 0.0f);
      // In the middle of the volume (on the middle slices where a tool follows them).
      EXPECT_NEAR(Interactions::floatParams.cursor3DPosition[a], 0.5f * volume.normalizedExtent[a], 0.026f) << a;
      EXPECT_NEAR(Interactions::probeVars.probe3DPosition[a], 0.5f * volume.normalizedExtent[a], 0.026f) << a;
    }
    EXPECT_FLOAT_EQ(Interactions::probeVars.probeRadius, 0.3f);
    EXPECT_FLOAT_EQ(Interactions::lensVars.lensRadius, 0.35f);
    EXPECT_FLOAT_EQ(Interactions::lensVars.lensZooming, 3.0f);
    EXPECT_EQ(posInfo.visible, c.posShown);
    EXPECT_EQ(dataValue.visible, c.valueShown);
    if (c.tool == QUERY_CURSOR3D) {
      // 5, 10, 15 are half of the 10, 20, 30 voxel dims, the middle of the volume.
      EXPECT_EQ(posInfo.label, "Pos3D = 5,10,15");
    }
  }
  // A new volume's canvases start the tools at their first sizes.
  Interactions::resetStaticParams(volume);
  EXPECT_FLOAT_EQ(Interactions::probeVars.probeRadius, 0.2f);
  EXPECT_FLOAT_EQ(Interactions::lensVars.lensRadius, 0.2f);
  EXPECT_EQ(Interactions::lensVars.lensZooming, 0.0f);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(Interactions::lensVars.focalPoint[a], 0.0f);
}

TEST_F(InteractionsTest, PlaneMovesUpdateFieldsAndRedrawInOrder) {
  Interactions it(&volume);
  wireEverything(it);
  it.initSliceScrollBars();

  // Only the views whose picture changes redraw: the plane's own slice
  // view, the 3D view when it draws or clips by that plane, and every view
  // when the cursor follows the plane.
  log.clear();
  // The axial move logs makeCurrent before its refresh.
  it.setSlicingPlanePosition(AXIAL, 7);
  EXPECT_EQ(log, (Log{"axial.makeCurrent", "axial.refresh"}));
  EXPECT_EQ(bars[AXIAL].getThumbPosition(), 7);
  EXPECT_FLOAT_EQ(Interactions::floatParams.cursorPosition[AXIAL], 7.0f / 20.0f);

  log.clear();
  it.setSlicingPlanePosition(SAGITTAL, 4);
  // The sagittal move logs no makeCurrent, and the expected log holds that difference from the
  // axial case.
  EXPECT_EQ(log, (Log{"sagittal.refresh"}));

  const struct {
    const char* what;
    // Each entry points at one of the static plane switches, which take a plane kind and an on/off
    // flag.
    void (*set)(int kind, bool on);
  } planeSwitches[] = {{"draw side 1", Interactions::setDrawPlaneSide1},
                       {"draw side 2", Interactions::setDrawPlaneSide2},
                       {"clip side 1", Interactions::setClippingPlaneSide1},
                       {"clip side 2", Interactions::setClippingPlaneSide2}};
  // Each switch is turned on for the coronal plane only and off again at the end, so every pass
  // starts with all four off.
  for (const auto& c : planeSwitches) {
    c.set(CORONAL, true);
    log.clear();
    it.setSlicingPlanePosition(SAGITTAL, 5);  // another plane: the 3D view does not change
    EXPECT_EQ(log, (Log{"sagittal.refresh"})) << c.what;
    log.clear();
    it.setSlicingPlanePosition(CORONAL, 3);
    EXPECT_EQ(log, (Log{"coronal.refresh", "3d.refresh"})) << c.what;
    c.set(CORONAL, false);
  }

  it.setQueryToolType(QUERY_CURSOR3D);
  it.setCursor3D(true);
  log.clear();
  it.setSlicingPlanePosition(SAGITTAL, 6);
  // The count ignores the order in which the views redraw and only checks that each redraws once.
  int slices = 0, views3D = 0;
  for (const std::string& entry : log) {
    slices += entry == "axial.refresh" || entry == "sagittal.refresh" || entry == "coronal.refresh";
    views3D += entry == "3d.refresh";
  }
  EXPECT_EQ(slices, 3);  // the cursor marks move in every slice view
  EXPECT_EQ(views3D, 1);
  it.setCursor3D(false);
  it.setQueryToolType(QUERY_NONE);

  log.clear();
  // VOLUME3D is accepted as a kind here even though it is no slicing plane.
  it.setSlicingPlanePosition(VOLUME3D, 4);  // not a plane: only the 3D view redraws
  EXPECT_EQ(log, (Log{"3d.refresh"}));

  log.clear();
  // Unlike setSlicingPlanePosition, this redraws all four views, in the same order as
  // RefreshCanvas(3).
  it.setPlanePosition(CORONAL, 9);
  EXPECT_EQ(log, (Log{"3d.refresh", "axial.refresh", "sagittal.refresh", "coronal.refresh"}));
  EXPECT_EQ(positions[CORONAL].value, "9");
  EXPECT_EQ(counts[CORONAL].value, "10");  // one number, however often the plane moves
  // Slice 9 of a range of 10 gives 9/10 = 0.9.
  EXPECT_FLOAT_EQ(Interactions::floatParams.cursorPosition[CORONAL], 0.9f);
}

// Kind 3 redraws the 3D view and then the three slice views, kind 4 only the transfer-function
// canvas, and kinds 5 and 0 nothing.
TEST_F(InteractionsTest, RefreshCanvasChoosesTheCanvases) {
  Interactions it(&volume);
  wireEverything(it);
  const struct {
    int which;
    Log expected;
  } cases[] = {
      {3, {"3d.refresh", "axial.refresh", "sagittal.refresh", "coronal.refresh"}},
      {4, {"tf.refresh"}},
      {5, {}},
      {0, {}},
  };
  for (const auto& c : cases) {
    log.clear();
    it.RefreshCanvas(c.which);
    EXPECT_EQ(log, c.expected) << c.which;
  }
  // After an unknown kind, the registered canvases stay as they were.
  it.setCanvas(7, &canvases[0]);  // unknown kinds are ignored
  EXPECT_EQ(it.getCanvasTF(), &canvases[4]);
  EXPECT_EQ(it.getCanvasAxial(), &canvases[AXIAL]);
}

// Rotations by `degrees` about a unit axis (Rodrigues), row-major 3 x 3.
using ref::M3;
using ref::rotation;
using ref::times;

// The rotation matrix holds the rotation's rows one after another in memory.
void expectRotation(const _Matrix16& m, const M3& expected, const char* what) {
  // Compares the upper-left 3 x 3 block at m[4r + c] and checks that the fourth entry of each row
  // is 0 and m[15] is 1; m[12] to m[14] are not checked.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[4 * r + c], expected.a[r][c], 1e-6) << what << " " << r << c;
    EXPECT_EQ(m.m[4 * r + 3], 0.0f) << what;
  }
  EXPECT_EQ(m.m[15], 1.0f) << what;
}

// Each preset must give the expected rotation as an absolute orientation.
TEST_F(InteractionsTest, PresetOrientations) {
  Interactions it(&volume);
  const M3 y90 = rotation(0, 1, 0, 90), yMinus90 = rotation(0, 1, 0, -90);
  const struct {
    const char* name;
    void (Interactions::*apply)();
    M3 expected;  // the first rotation is applied first
  } cases[] = {
      {"front", &Interactions::setFrontVolumeSide, yMinus90},
      {"back", &Interactions::setBackVolumeSide, y90},
      {"right", &Interactions::setRightVolumeSide, rotation(0, 1, 0, 180)},
      {"left", &Interactions::setLeftVolumeSide, rotation(0, 1, 0, 0)},
      {"top", &Interactions::setTopVolumeSide, times(y90, rotation(1, 0, 0, -90))},
      {"bottom", &Interactions::setBottomVolumeSide, times(y90, rotation(1, 0, 0, 90))},
  };
  // All presets run on the same object and are each compared with a fixed matrix, so a preset
  // replaces the rotation instead of adding to the one before.
  for (const auto& c : cases) {
    (it.*c.apply)();
    expectRotation(it.getRotationMatrix(), c.expected, c.name);
  }
}

// Reset after another preset must give the back-side matrix, and a drag started from either object
// must turn the same way.
TEST_F(InteractionsTest, ResetOrientationIsTheBackSideAndDragsContinueFromIt) {
  Interactions reset(&volume);
  reset.setTopVolumeSide();
  reset.resetTransformations();
  Interactions back(&volume);
  back.setBackVolumeSide();
  // Entry by entry, including the translation column and the last row.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(reset.getRotationMatrix().m[i], back.getRotationMatrix().m[i], 1e-6f) << i;

  // The same drag on both trackballs ends in the same rotation.
  for (Interactions* it : {&reset, &back}) {
    // The same start point and the same move for both objects.
    it->getTrackball().start(0.0f, 0.0f);
    it->getTrackball().update(0.3f, -0.2f);
  }
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(reset.getTrackball().getCurQuat()[i], back.getTrackball().getCurQuat()[i], 1e-6f) << i;
}

TEST_F(InteractionsTest, ScaleStaysWithinItsBoundsAndBoundingBoxToggles) {
  Interactions it(&volume);
  it.resetTransformations();
  // Eleven steps out would go through zero: the scale stops at its lower bound.
  for (int i = 0; i < 11; ++i) it.incrementScale(-0.1f);
  EXPECT_FLOAT_EQ(it.getScale(), kMinScale);
  it.incrementScale(0.1f);
  // The clamp does not stick: one step up from the bound gives kMinScale + 0.1.
  EXPECT_NEAR(it.getScale(), kMinScale + 0.1f, 1e-6f);
  // 200 steps of 0.1 would reach about 20, far past the upper bound.
  for (int i = 0; i < 200; ++i) it.incrementScale(0.1f);
  EXPECT_FLOAT_EQ(it.getScale(), kMaxScale);
  const struct {
    float in, out;
  } cases[] = {{1.0f, 1.0f},   {0.0f, kMinScale},  {-0.1f, kMinScale}, {0.1f, 0.1f},
               {10.0f, 10.0f}, {25.0f, kMaxScale}, {NAN, kMinScale}};
  // Zero, negative and NaN all give kMinScale, and 25 gives kMaxScale, while 10 passes unchanged,
  // so the upper bound lies between 10 and 25.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Interactions_clampScale(c.in), c.out) << c.in;
  // Each call flips the flag, so two calls bring it back to off.
  it.setBoundingBox();
  EXPECT_TRUE(it.isBoundingBoxChecked());
  it.setBoundingBox();
  EXPECT_FALSE(it.isBoundingBoxChecked());
}

TEST_F(InteractionsTest, DepthHandBackCopiesExactlyTheViewAndGrows) {
  Interactions it(&volume);
  // Rows follow one another, 3 values wide: pixel (x, y) is at y * 3 + x, so (2, 1) is index 5,
  // 0.6.
  const std::vector<float> small = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};  // 3 x 2
  ASSERT_TRUE(it.setDepthBuffer3D(small.data(), 3, 2));
  float depth = 0;
  ASSERT_TRUE(it.getDepth(VOLUME3D, 2, 1, &depth));
  EXPECT_FLOAT_EQ(depth, 0.6f);
  // x equal to the width or y equal to the height is outside, and the call returns false.
  EXPECT_FALSE(it.getDepth(VOLUME3D, 3, 0, &depth));
  EXPECT_FALSE(it.getDepth(VOLUME3D, 0, 2, &depth));
  EXPECT_FALSE(it.getDepth(VOLUME3D, -1, 0, &depth));
  // A kind that has never received a buffer has no depth to read.
  EXPECT_FALSE(it.getDepth(AXIAL, 0, 0, &depth));  // nothing handed back yet

  // A view larger than 2,000,000 pixels fits.
  std::vector<float> large(1500 * 1400);
  large.back() = 0.75f;
  ASSERT_TRUE(it.setDepthBufferCoronal(large.data(), 1500, 1400));
  // The last pixel, at index 1399 * 1500 + 1499.
  ASSERT_TRUE(it.getDepth(CORONAL, 1499, 1399, &depth));
  EXPECT_FLOAT_EQ(depth, 0.75f);

  // A smaller view afterwards: reads stop at its size.
  ASSERT_TRUE(it.setDepthBufferCoronal(small.data(), 2, 1));
  // x = 2 was inside the larger buffer but lies outside the new 2 x 1 one.
  EXPECT_FALSE(it.getDepth(CORONAL, 2, 0, &depth));
  EXPECT_EQ(it.getDepthBufferWidth(CORONAL), 2);

  // Refused: no pixels, no data, an unknown kind, an absurd size. The previous copy stays.
  EXPECT_FALSE(it.setDepthBuffer3D(small.data(), 0, 2));
  EXPECT_FALSE(it.setDepthBuffer3D(nullptr, 3, 2));
  EXPECT_FALSE(it.setDepthBuffer(CANVAS_TF, small.data(), 3, 2));
  // 100000 * 100000 = 10^10 pixels, more than an int can count.
  EXPECT_FALSE(it.setDepthBuffer3D(small.data(), 100000, 100000));
  // After four refusals the 3 x 2 buffer is still there, and its first pixel still reads 0.1.
  ASSERT_TRUE(it.getDepth(VOLUME3D, 0, 0, &depth));
  EXPECT_FLOAT_EQ(depth, 0.1f);
}

TEST_F(InteractionsTest, MatrixAndViewportHandBack) {
  Interactions it(&volume);
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  const int vp[4] = {0, 0, 640, 480};
  it.setModelViewMatrix(AXIAL, m);
  it.setProjectionMatrix(VOLUME3D, m);
  it.setViewport(SAGITTAL, vp);
  // The transfer-function canvas keeps no matrices, so this call stores nothing and its getter
  // returns nullptr.
  it.setModelViewMatrix(CANVAS_TF, m);  // ignored
  EXPECT_EQ(it.getModelViewMatrix(AXIAL)[15], 15.0f);
  // A kind that never received a matrix reads as 0.
  EXPECT_EQ(it.getModelViewMatrix(CORONAL)[15], 0.0f);
  EXPECT_EQ(it.getProjectionMatrix(VOLUME3D)[3], 3.0f);
  EXPECT_EQ(it.getViewport(SAGITTAL)[2], 640);
  EXPECT_EQ(it.getModelViewMatrix(CANVAS_TF), nullptr);
}

// Holds the freed addresses in order, so a test can check both which meshes were freed and when;
// the test that uses it clears it first.
std::vector<const Mesh*> freedMeshes;
void recordFree(Mesh* mesh) { freedMeshes.push_back(mesh); }

// Setting a new mesh on the session frees the old one through its deleter, and destroying the
// Interactions object frees the current one.
TEST_F(InteractionsTest, MeshIsFreedWhenReplacedAndWithTheObject) {
  freedMeshes.clear();
  // Stand-ins: the deleter only records the address, it never touches the mesh.
  char first = 0, second = 0;
  Mesh* a = reinterpret_cast<Mesh*>(&first);
  Mesh* b = reinterpret_cast<Mesh*>(&second);
  {
    Interactions it(&volume);
    // recordFree is the deleter given to MeshPtr, so each free shows up in freedMeshes.
    it.getCurvilinearSession().setMesh(MeshPtr(a, &recordFree));
    Mesh* out = nullptr;
    it.getMesh(&out);
    EXPECT_EQ(out, a);
    it.getCurvilinearSession().setMesh(MeshPtr(b, &recordFree));
    // Replacing a frees a at once, while b is still held.
    EXPECT_EQ(freedMeshes, (std::vector<const Mesh*>{a}));
    EXPECT_EQ(it.getMesh(), b);
  }
  // Leaving the block destroys the Interactions object, which frees b.
  EXPECT_EQ(freedMeshes, (std::vector<const Mesh*>{a, b}));
}

// Checks mask size, width and grid step for each view size, then checks which marked pixels land
// in the mask.
TEST(CurvilinearSessionTest, MaskFollowsTheViewItWasMadeForAndMarksStayInside) {
  struct Case {
    int64_t width, height;
    size_t maskSize;
    int64_t gridStep;
  };
  const Case cases[] = {
      {100, 50, 5000, 16},  // a small view samples every 16 pixels
      {600, 400, 240000, 32},
      {0, 50, 0, 16},       // an empty view has no mask
      {9000, 9000, 0, 16},  // larger than any depth image: no mask
  };
  for (const Case& c : cases) {
    CurvilinearSession session;
    EXPECT_EQ(session.getMesh(), nullptr);
    session.reset(c.width, c.height);
    EXPECT_EQ(session.getPaintMask().size(), c.maskSize) << c.width;
    // Without a mask the stored width is 0.
    EXPECT_EQ(session.getBufferWidth(), c.maskSize ? c.width : 0) << c.width;
    EXPECT_EQ(session.getGridStepX(), c.gridStep) << c.width;
    ASSERT_NE(session.getMesh(), nullptr) << "a fresh painting has an empty mesh";
    EXPECT_EQ(session.getMesh()->vertexCount(), 0u);
  }

  CurvilinearSession session;
  session.reset(10, 5);
  // (3, 2) and (9, 4) lie inside; x = 10 equals the width, y = 5 equals the height, and the
  // negative ones lie before the start, so these four are dropped.
  for (const auto& p : {std::pair{3, 2}, {9, 4}, {10, 0}, {0, 5}, {-1, 0}, {0, -1}})
    session.markPixel(p.first, p.second);
  std::vector<uint8_t> expected(50, 0);
  // Each index is y * width + x: 2 * 10 + 3 = 23 and 4 * 10 + 9 = 49.
  expected[2 * 10 + 3] = expected[4 * 10 + 9] = 1;
  EXPECT_EQ(session.getPaintMask(), expected);
}

TEST_F(InteractionsTest, CanvasConstructionResetsTheStaticRecords) {
  // Every field set here differs from its reset value, so each check below shows that the reset
  // wrote it.
  Interactions::intParams.sampleValue = 12;
  Interactions::intParams.clippingPlaneSide2[1] = 1;
  Interactions::renderVars.useSelTF = true;
  Interactions::lensVars.useLens = true;
  Interactions::probeVars.selectionGeometryVisible = true;
  Interactions::floatParams.orthoFar = 9;
  _DCMDataStruct v = makeVolume(256, 256, 128, 1, 1, 2);
  // Rebuilds the records from a 256 x 256 x 128 volume with spacing 1, 1, 2.
  Interactions::resetStaticParams(v);
  EXPECT_EQ(Interactions::intParams.sampleValue, 0);
  EXPECT_EQ(Interactions::intParams.clippingPlaneSide2[1], 0);
  EXPECT_FALSE(Interactions::renderVars.useSelTF);
  EXPECT_FALSE(Interactions::lensVars.useLens);
  EXPECT_FALSE(Interactions::probeVars.selectionGeometryVisible);
  // The three float values are the ones expected for this volume; orthoFar no longer holds the 9
  // set above.
  EXPECT_FLOAT_EQ(Interactions::floatParams.orthoFar, 3.0f);
  EXPECT_FLOAT_EQ(Interactions::floatParams.orthoLeft, -0.6f);
  EXPECT_FLOAT_EQ(Interactions::floatParams.stepSize, 0.0078125f);

  // A default-built record, with no dims or spacing set.
  Interactions::resetStaticParams(_DCMDataStruct());
  EXPECT_EQ(Interactions::floatParams.stepSize, 0.0f);  // empty record: no division by zero
}

TEST_F(InteractionsTest, PlaneSwitchesAndSimpleSetters) {
  Interactions::setDrawPlaneSide1(1, true);
  Interactions::setDrawPlaneSide2(2, true);
  Interactions::setClippingPlaneSide1(0, true);
  // Kind 3 lies outside planes 0 to 2, and the loop below shows that no side-2 clipping flag was
  // set.
  Interactions::setClippingPlaneSide2(3, true);  // no such plane
  EXPECT_EQ(Interactions::intParams.drawPlaneSide1[1], 1);
  EXPECT_EQ(Interactions::intParams.drawPlaneSide2[2], 1);
  EXPECT_EQ(Interactions::intParams.clippingPlaneSide1[0], 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Interactions::intParams.clippingPlaneSide2[k], 0);
  Interactions::setDrawPlaneSide1(1, false);
  EXPECT_EQ(Interactions::intParams.drawPlaneSide1[1], 0);

  // These instance setters write the same static records the plane switches above write.
  Interactions it(&volume);
  wireEverything(it);
  log.clear();
  it.setFlipPlaneSide1(true);
  it.setTFSelection(true);
  it.setLensComposition(true);
  it.setSelectionGeometryVisible(true);
  EXPECT_TRUE(Interactions::renderVars.flipPlaneSide1);
  EXPECT_TRUE(Interactions::renderVars.useSelTF);
  EXPECT_TRUE(Interactions::lensVars.lensComposition);
  EXPECT_TRUE(Interactions::probeVars.selectionGeometryVisible);
  // The log was cleared after wiring, so any refresh from these setters would show up here.
  EXPECT_TRUE(log.empty());  // none of them redraws
}

}  // namespace
