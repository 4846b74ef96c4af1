// How a slice view shows its slice: fitted to the canvas, zoomed and panned
// by the user, and either classified by the transfer function or windowed
// to grey by a window width and level. Plain values and arithmetic, without
// GL: the renderer turns them into its projection, the interaction state
// changes them from mouse gestures.
#pragma once

#include <string>

struct _SliceView {
  // 1 shows the whole slice as large as the canvas allows (the fit); larger
  // values magnify.
  float zoom = 1.0f;
  // The point of the view plane (after the view's own rotation, origin at the
  // middle of the slice) shown at the middle of the canvas.
  float centre[2] = {0.0f, 0.0f};
  // Grey by window and level (stored sample values) instead of the transfer
  // function.
  bool windowed = false;
  float window = 0.0f;
  float level = 0.0f;
};

constexpr float kSliceViewMinZoom = 0.5f;
constexpr float kSliceViewMaxZoom = 32.0f;

// Width and height of the slice of view `kind` (0 sagittal, 1 coronal,
// 2 axial) on its canvas, in normalised object units: the sagittal view shows
// (x, y) as they are, the coronal and axial views turned a quarter, so that
// they span z across and y, respectively x, upwards.
void SliceView_contentSize(int kind, const float normalizedExtent[3], float* width, float* height);

// The orthographic bounds (left, right, bottom, top) of a width x height
// canvas showing view `kind`: at zoom 1 the slice fills the canvas along its
// limiting axis and keeps its proportions; zoom and centre follow `view`.
void SliceView_ortho(int kind, const float normalizedExtent[3], int width, int height, const _SliceView& view,
                     float ortho[4]);

// Zooms by `factor` about canvas pixel (x, y) (origin top left): the point
// under the pixel stays under it. The zoom stays within its bounds.
void SliceView_zoomAt(_SliceView* view, int kind, const float normalizedExtent[3], int width, int height, int x, int y,
                      float factor);

// Moves the picture with the pointer by (dx, dy) canvas pixels (y downwards).
void SliceView_pan(_SliceView* view, int kind, const float normalizedExtent[3], int width, int height, int dx, int dy);

// A window/level drag of (dx, dy) pixels (y downwards): right widens the
// window, up raises the level, in steps that cover the value range
// [0, maxValue] in about 500 pixels; the window stays within 1 and
// maxValue + 1, the level within the range. The first drag starts from the
// whole range (window maxValue + 1, level at its middle).
void SliceView_windowDrag(_SliceView* view, int dx, int dy, int maxValue);

// The grey (0..1) a windowed view shows for a sample value.
float SliceView_grey(float value, float window, float level);

// The strip's text: "W <width>  L <level>" while windowed, else empty.
std::string SliceView_caption(const _SliceView& view);
