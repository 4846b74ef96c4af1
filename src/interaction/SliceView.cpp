/*
 * Turns a slice view's zoom, centre and window/level into projection bounds and grey values.
 * fitHalfSize sizes the plane shown at zoom 1 from the slice's extent and the canvas aspect, and
 * SliceView_ortho divides that by the clamped zoom and offsets it by the centre. Zooming and
 * panning first take the current bounds, so that pixel movement converts to plane units. The
 * window and level start from the whole value range on the first drag.
 */
#include "interaction/SliceView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interaction/InteractionParams.h"

// Any kind other than SAGITTAL or CORONAL gets the axial layout.
void SliceView_contentSize(int kind, const float e[3], float* width, float* height) {
  if (kind == SAGITTAL) {
    *width = e[0];
    *height = e[1];
  } else if (kind == CORONAL) {
    *width = e[2];
    *height = e[1];
  } else {
    *width = e[2];
    *height = e[0];
  }
}

namespace {
// Half the width and height of the view plane that a canvas shows at zoom 1.
void fitHalfSize(int kind, const float e[3], int width, int height, float* hw, float* hh) {
  float cw, ch;
  SliceView_contentSize(kind, e, &cw, &ch);
  // The floors keep the half sizes positive for a flat extent, so the bounds never collapse to a
  // point.
  cw = std::max(cw, 1e-6f);
  ch = std::max(ch, 1e-6f);
  // Example: a 200x100 canvas has aspect 2; a 1x1 slice gives hh = 0.5·max(1, 0.5) = 0.5 and hw =
  // 1, so the slice fills the height and the width shows margin.
  const float aspect = static_cast<float>(std::max(1, width)) / static_cast<float>(std::max(1, height));
  *hh = 0.5f * std::max(ch, cw / aspect);
  *hw = *hh * aspect;
}

float clampZoom(float zoom) {
  // A NaN fails the self-comparison and falls back to 1, since clamping would pass the NaN
  // through.
  if (!(zoom == zoom)) return 1.0f;
  return std::clamp(zoom, kSliceViewMinZoom, kSliceViewMaxZoom);
}
}  // namespace

void SliceView_ortho(int kind, const float e[3], int width, int height, const _SliceView& view, float ortho[4]) {
  float hw, hh;
  fitHalfSize(kind, e, width, height, &hw, &hh);
  const float zoom = clampZoom(view.zoom);
  hw /= zoom;
  hh /= zoom;
  ortho[0] = view.centre[0] - hw;
  ortho[1] = view.centre[0] + hw;
  ortho[2] = view.centre[1] - hh;
  ortho[3] = view.centre[1] + hh;
}

void SliceView_zoomAt(_SliceView* view, int kind, const float e[3], int width, int height, int x, int y, float factor) {
  if (!view || width <= 0 || height <= 0 || !(factor > 0.0f)) return;
  float before[4];
  SliceView_ortho(kind, e, width, height, *view, before);
  // The pixel's place across the canvas, 0..1 left to right and bottom to top.
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  // Flipped because pixel rows count downwards while the plane's y counts upwards.
  const float v = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
  const float px = before[0] + u * (before[1] - before[0]);
  const float py = before[2] + v * (before[3] - before[2]);
  view->zoom = clampZoom(clampZoom(view->zoom) * factor);
  float after[4];
  SliceView_ortho(kind, e, width, height, *view, after);
  const float qx = after[0] + u * (after[1] - after[0]);
  const float qy = after[2] + v * (after[3] - after[2]);
  // Example: with bounds -1..1 and u = 0.75, px = 0.5; doubling the zoom gives -0.5..0.5 and qx =
  // 0.25, so the centre moves by 0.25 and the pixel again shows 0.5.
  view->centre[0] += px - qx;
  view->centre[1] += py - qy;
}

void SliceView_pan(_SliceView* view, int kind, const float e[3], int width, int height, int dx, int dy) {
  if (!view || width <= 0 || height <= 0) return;
  float o[4];
  SliceView_ortho(kind, e, width, height, *view, o);
  // Pixels become plane units through the visible span; a drag to the right lowers the centre, so
  // the picture follows the pointer.
  view->centre[0] -= static_cast<float>(dx) * (o[1] - o[0]) / static_cast<float>(width);
  view->centre[1] += static_cast<float>(dy) * (o[3] - o[2]) / static_cast<float>(height);
  // The slice never leaves the canvas entirely: its middle stays within it.
  float cw, ch;
  SliceView_contentSize(kind, e, &cw, &ch);
  const float limitX = 0.5f * cw + 0.5f * (o[1] - o[0]);
  const float limitY = 0.5f * ch + 0.5f * (o[3] - o[2]);
  view->centre[0] = std::clamp(view->centre[0], -limitX, limitX);
  view->centre[1] = std::clamp(view->centre[1], -limitY, limitY);
}

void SliceView_windowDrag(_SliceView* view, int dx, int dy, int maxValue) {
  if (!view) return;
  const float range = static_cast<float>(std::max(1, maxValue));
  if (!view->windowed) {
    view->windowed = true;
    // A window of range + 1 spans every value from 0 to range.
    view->window = range + 1.0f;
    view->level = 0.5f * range;
  }
  // Example: a maxValue of 1000 gives 2 value units per pixel.
  const float step = std::max(range / 500.0f, 1e-3f);
  view->window = std::clamp(view->window + static_cast<float>(dx) * step, 1.0f, range + 1.0f);
  view->level = std::clamp(view->level - static_cast<float>(dy) * step, 0.0f, range);
}

float SliceView_grey(float value, float window, float level) {
  const float w = std::max(window, 1e-6f);
  // Example: with window 100 and level 50, value 0 maps to 0 and value 100 maps to 1.
  return std::clamp((value - (level - 0.5f * w)) / w, 0.0f, 1.0f);
}

std::string SliceView_caption(const _SliceView& view) {
  char text[96];
  if (!view.windowed) return std::string();
  std::snprintf(text, sizeof text, "W %.0f  L %.0f", static_cast<double>(std::round(view.window)),
                static_cast<double>(std::round(view.level)));
  return text;
}
