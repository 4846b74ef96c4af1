// Cost of one mouse-drag event in the 3D view, picking included, for each
// gesture: rotation, cursor drag with Z, probe drag, lens drag, eraser and
// painting. A 181 x 217 x 181 volume in an 800 x 800 view; widgets are
// minimal stand-ins that keep the texts they get. One line per figure:
// "<name> <microseconds per event> us".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VolumeBuilder.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "interaction/Interactions.h"

namespace {

struct Canvas : CanvasView {
  void refresh() override {}
  void makeCurrent() override {}
  void setFocus() override {}
  void setCursorShape(CanvasCursorShape) override {}
};
struct Bar : ScrollBarView {
  void setScrollbar(int p, int, int r, int) override {
    thumb = p;
    range = r;
  }
  int getRange() const override { return range; }
  int getThumbPosition() const override { return thumb; }
  void setThumbPosition(int p) override { thumb = p; }
  int range = 0, thumb = 0;
};
struct Field : TextFieldView {
  void setValue(const std::string& t) override { text = t; }
  std::string getValue() const override { return text; }
  std::string text;
};
struct Label : LabelView {
  void setLabel(const std::string& t) override { text = t; }
  void show(bool) override {}
  std::string text;
};

const int kSize = 800;
const int kEvents = 20000;

MouseEventInfo drag(int i, bool left) {
  MouseEventInfo e;
  e.kind = MOUSE_MOTION;
  // A circle of radius 150 pixels around the view centre.
  const double a = i * 0.01;
  e.x = kSize / 2 + static_cast<int>(150 * std::cos(a));
  e.y = kSize / 2 + static_cast<int>(150 * std::sin(a));
  e.leftDown = left;
  e.rightDown = !left;
  e.canvasWidth = kSize;
  e.canvasHeight = kSize;
  return e;
}

template <typename F>
double microsecondsPerEvent(F&& step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) step(i);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / kEvents;
}

}  // namespace

int main() {
  _DCMDataStruct volume =
      testdata::VolumeBuilder(181, 217, 181).bytes([](size_t) { return 100; }).extents().controlVolume().build();

  Interactions::resetStaticParams(volume);
  Interactions it(&volume);
  it.LoadInteractionVolume(&volume);
  Canvas canvases[5];
  Bar bars[3];
  Field positions[3], counts[3];
  Label pos, value, probe, lens, zoom;
  for (int k = 0; k < 5; ++k) it.setCanvas(k, &canvases[k]);
  for (int k = 0; k < 3; ++k) {
    it.setScrollBar(k, &bars[k]);
    it.setStaticText(k, &positions[k], &counts[k]);
  }
  it.SetStaticTextCursor3DPosInfo(&pos);
  it.SetStaticTextCursor3DDataValue(&value);
  it.SetStaticTextProbeRadius(&probe);
  it.SetStaticTextLensRadius(&lens);
  it.SetStaticTextLensZoom(&zoom);
  it.initSliceScrollBars();
  it.resetTransformations();
  ControlVolume cv(&volume, 1);
  cv.setBrushSize(3);
  it.setControlVolume(&cv);
  it.setOutput(nullptr);

  // glOrtho(0, 1, 0, 1, -1, 1): the volume fills the view; the surface sits
  // at window depth 0.25 (object z 0.5).
  const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int viewport[4] = {0, 0, kSize, kSize};
  std::vector<float> depth(size_t(kSize) * kSize, 0.25f);
  it.setModelViewMatrix(VOLUME3D, identity);
  it.setProjectionMatrix(VOLUME3D, ortho);
  it.setViewport(VOLUME3D, viewport);
  it.setDepthBuffer3D(depth.data(), kSize, kSize);

  MouseEventInfo press;
  press.kind = MOUSE_DOWN;
  press.button = MOUSE_BUTTON_LEFT;
  press.x = press.y = kSize / 2;
  press.canvasWidth = press.canvasHeight = kSize;

  it.MouseDown(press, VOLUME3D);
  std::printf("drag_rotate %.3f us\n", microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, true), VOLUME3D); }));

  it.setQueryToolType(QUERY_CURSOR3D);
  std::printf("drag_cursor %.3f us\n", microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, false), VOLUME3D); }));
  // With Z the cursor would wander out of the box along the circle; it is put
  // back in the middle before every event.
  it.KeyPressed(KEY_CODE_Z, VOLUME3D);
  std::printf("drag_cursor_z %.3f us\n", microsecondsPerEvent([&](int i) {
                for (int a = 0; a < 3; ++a) Interactions::floatParams.cursor3DPosition[a] = 0.4f;
                it.MouseMove(drag(i, false), VOLUME3D);
              }));
  it.KeyReleased(KEY_CODE_Z, VOLUME3D);
  const bool cursorMoved = pos.text.rfind("Pos3D = ", 0) == 0;

  it.setQueryToolType(QUERY_PROBE);
  std::printf("drag_probe %.3f us\n", microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, false), VOLUME3D); }));

  it.setQueryToolType(QUERY_LENS);
  std::printf("drag_lens %.3f us\n", microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, false), VOLUME3D); }));
  std::printf("rotate_with_lens %.3f us\n",
              microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, true), VOLUME3D); }));

  it.setQueryToolType(QUERY_NONE);
  it.setInteractionMode(INTERACTION_ERASING);
  it.KeyPressed(KEY_CODE_E, VOLUME3D);
  it.MouseDown(press, VOLUME3D);
  std::printf("drag_erase %.3f us\n", microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, true), VOLUME3D); }));
  it.KeyReleased(KEY_CODE_E, VOLUME3D);
  int64_t erasing = 0;
  for (size_t v = 0; v < volume.controlVolume.size(); v += 4) erasing += volume.controlVolume[v] == TAG_ERASING;

  it.setInteractionMode(INTERACTION_PAINTING);
  it.ResetInteractionsBuffers();
  it.KeyPressed(KEY_CODE_P, VOLUME3D);
  it.MouseDown(press, VOLUME3D);
  std::printf("drag_paint %.3f us\n", microsecondsPerEvent([&](int i) { it.MouseMove(drag(i, true), VOLUME3D); }));
  int64_t painted = 0;
  for (uint8_t m : it.getCurvilinearSession().getPaintMask()) painted += m;
  // The figures only count when every gesture did its work.
  if (!cursorMoved || erasing == 0 || painted == 0) {
    std::fprintf(stderr, "a gesture did nothing: cursor %d, erased %lld, painted %lld\n", cursorMoved ? 1 : 0,
                 static_cast<long long>(erasing), static_cast<long long>(painted));
    return 1;
  }
  return 0;
}
