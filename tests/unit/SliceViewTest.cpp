// Fit, zoom, pan and window/level of the slice views, without a display.
#include <gtest/gtest.h>

#include "interaction/InteractionParams.h"
#include "interaction/SliceView.h"

namespace {

// Three unequal extents, so a view that shows the wrong pair of axes fails the size checks below.
const float kExtent[3] = {1.0f, 0.8f, 0.6f};

// The view-plane point under pixel (x, y) (origin top left, pixel centres).
void pointAt(int kind, int w, int h, const _SliceView& v, int x, int y, float p[2]) {
  float o[4];
  SliceView_ortho(kind, kExtent, w, h, v, o);
  p[0] = o[0] + (x + 0.5f) / w * (o[1] - o[0]);
  p[1] = o[3] - (y + 0.5f) / h * (o[3] - o[2]);
}

TEST(SliceViewTest, FitShowsTheWholeSliceInItsProportions) {
  struct Case {
    int kind, w, h;
    float across, up;  // slice size on the canvas
  } cases[] = {{SAGITTAL, 400, 200, 1.0f, 0.8f},
               {SAGITTAL, 200, 400, 1.0f, 0.8f},
               {CORONAL, 300, 300, 0.6f, 0.8f},
               {AXIAL, 500, 100, 0.6f, 1.0f},
               {AXIAL, 100, 500, 0.6f, 1.0f}};
  for (const Case& c : cases) {
    // Joins kind and width into one number, so each failing case can be told apart.
    SCOPED_TRACE(c.kind * 10000 + c.w);
    float cw, ch;
    SliceView_contentSize(c.kind, kExtent, &cw, &ch);
    EXPECT_FLOAT_EQ(cw, c.across);
    EXPECT_FLOAT_EQ(ch, c.up);
    float o[4];
    SliceView_ortho(c.kind, kExtent, c.w, c.h, _SliceView(), o);
    // Square pixels, centred, the slice inside and touching along one axis.
    EXPECT_NEAR((o[1] - o[0]) / c.w, (o[3] - o[2]) / c.h, 1e-6f);
    EXPECT_FLOAT_EQ(o[0], -o[1]);
    EXPECT_FLOAT_EQ(o[2], -o[3]);
    EXPECT_GE(o[1] - o[0], cw - 1e-6f);
    EXPECT_GE(o[3] - o[2], ch - 1e-6f);
    // At least one axis fits the slice exactly, so the fit is as tight as the proportions allow.
    EXPECT_TRUE(std::abs(o[1] - o[0] - cw) < 1e-5f || std::abs(o[3] - o[2] - ch) < 1e-5f);
  }
}

TEST(SliceViewTest, ZoomKeepsThePointUnderThePointerAndPanFollowsIt) {
  for (int kind : {SAGITTAL, CORONAL, AXIAL}) {
    _SliceView v;
    float before[2], after[2];
    pointAt(kind, 300, 200, v, 40, 170, before);
    SliceView_zoomAt(&v, kind, kExtent, 300, 200, 40, 170, 2.0f);
    EXPECT_FLOAT_EQ(v.zoom, 2.0f);
    pointAt(kind, 300, 200, v, 40, 170, after);
    EXPECT_NEAR(after[0], before[0], 1e-5f);
    EXPECT_NEAR(after[1], before[1], 1e-5f);
    // A pan of (15, -10) pixels: the point is now 15 right and 10 up.
    SliceView_pan(&v, kind, kExtent, 300, 200, 15, -10);
    pointAt(kind, 300, 200, v, 55, 160, after);
    EXPECT_NEAR(after[0], before[0], 1e-5f);
    EXPECT_NEAR(after[1], before[1], 1e-5f);
  }
  // The zoom stays within its bounds; a pan cannot lose the slice.
  _SliceView v;
  // Forty doublings go far past the bound and forty halvings far below it, so both clamps are
  // reached.
  for (int i = 0; i < 40; ++i) SliceView_zoomAt(&v, AXIAL, kExtent, 100, 100, 10, 10, 2.0f);
  EXPECT_FLOAT_EQ(v.zoom, kSliceViewMaxZoom);
  for (int i = 0; i < 40; ++i) SliceView_zoomAt(&v, AXIAL, kExtent, 100, 100, 10, 10, 0.5f);
  EXPECT_FLOAT_EQ(v.zoom, kSliceViewMinZoom);
  // Even after a huge pan, the left bound stays below the slice's right edge (0.5) and the top
  // bound stays above its bottom edge (-0.4), so part of the slice remains visible.
  SliceView_pan(&v, SAGITTAL, kExtent, 100, 100, 100000, 100000);
  float o[4];
  SliceView_ortho(SAGITTAL, kExtent, 100, 100, v, o);
  EXPECT_LT(o[0], 0.5f);
  EXPECT_GT(o[3], -0.4f);
}

TEST(SliceViewTest, WindowDragStartsFromTheWholeRangeAndStaysSound) {
  _SliceView v;
  EXPECT_EQ(SliceView_caption(v), "");
  // The first drag starts from the whole range 0..1000: the window is 1001 values and the level is
  // 500, the middle.
  SliceView_windowDrag(&v, 0, 0, 1000);
  EXPECT_TRUE(v.windowed);
  EXPECT_FLOAT_EQ(v.window, 1001.0f);
  EXPECT_FLOAT_EQ(v.level, 500.0f);
  // Each pixel moves by two: dx -100 takes the window from 1001 to 801, and dy -50 raises the
  // level from 500 to 600.
  SliceView_windowDrag(&v, -100, -50, 1000);  // narrower, higher
  EXPECT_FLOAT_EQ(v.window, 801.0f);
  EXPECT_FLOAT_EQ(v.level, 600.0f);
  EXPECT_EQ(SliceView_caption(v), "W 801  L 600");
  SliceView_windowDrag(&v, -100000, 100000, 1000);
  EXPECT_FLOAT_EQ(v.window, 1.0f);
  EXPECT_FLOAT_EQ(v.level, 0.0f);
  SliceView_windowDrag(&v, 100000, 0, 1000);
  EXPECT_FLOAT_EQ(v.window, 1001.0f);

  // The arguments are value, window, level. With window 400 and level 600 the ramp runs from 400
  // to 800, so 500 gives (500 - 400) / 400 = 0.25, and values outside the ramp clamp to 0 or 1.
  EXPECT_FLOAT_EQ(SliceView_grey(600.0f, 400.0f, 600.0f), 0.5f);
  EXPECT_FLOAT_EQ(SliceView_grey(300.0f, 400.0f, 600.0f), 0.0f);
  EXPECT_FLOAT_EQ(SliceView_grey(900.0f, 400.0f, 600.0f), 1.0f);
  EXPECT_FLOAT_EQ(SliceView_grey(500.0f, 400.0f, 600.0f), 0.25f);
}

}  // namespace
