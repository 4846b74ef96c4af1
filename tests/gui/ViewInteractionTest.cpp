// The views as a user drives them: mouse and key events replayed into the real
// canvases of an imported phantom, and the view commands of the main window
// (preset sides, box, clipping, slice bars, maximise). Results are read where
// the user sees them: the 3D view's pixels, the slice fields and scroll bars,
// the enabled state and layout of the viewports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "interaction/InteractionMath.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/Trackball.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

// What a canvas shows, read back from its back buffer (rows from the bottom).
using ref::M3;
using ref::Picture;
using ref::rotation;
using ref::times;

// Slice bars and the plane kind each moves.
struct SliceBar {
  int kind, scrollId;
};
const SliceBar kBars[] = {{AXIAL, 1048}, {SAGITTAL, 1054}, {CORONAL, 1060}};

int scrollIdOf(int kind) {
  for (const auto& b : kBars)
    if (b.kind == kind) return b.scrollId;
  return -1;
}

// The phantom: a 24 x 20 x 16 box of low values around a bright block, with a
// bright marker in one corner so that no two sides look alike.
std::string phantomDirectory() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 200);
  dicomfixture::fillBlock(head, {6, 5, 4}, {18, 15, 12}, 3000);
  dicomfixture::fillBlock(head, {0, 0, 0}, {6, 5, 4}, 4000);
  std::string error;
  dir = phantom::writeSeries(head, "view_interaction_phantom", &error);
  if (dir.empty()) ADD_FAILURE() << error;
  return dir;
}

class ViewInteractionTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    openWindows();
    clickSettleMs = 60;
    importPhantom();
  }

  // A fresh pipeline (interaction state, canvases, hand-backs) for the phantom.
  void importPhantom() {
    const std::string dir = phantomDirectory();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(importSeries(dir));
    in = main->getInteractions();
    data = main->getVolumeData();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(data, nullptr);
  }

  wxGLVolumeRender* canvas(int kind) { return main->getCanvas(kind); }
  template <typename T>
  T* control(int id) {
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, main));
  }
  wxScrollBar* bar(int kind) { return control<wxScrollBar>(scrollIdOf(kind)); }
  // The current (0) or total (1) slice field of a slice view's strip.
  wxTextCtrl* sliceField(int kind, int which) {
    int seen = 0;
    for (wxWindow* child : bar(kind)->GetParent()->GetChildren())
      if (auto* field = dynamic_cast<wxTextCtrl*>(child))
        if (seen++ == which) return field;
    return nullptr;
  }
  std::string shownSlice(int kind) { return sliceField(kind, 0)->GetValue().utf8_string(); }
  std::string shownTotal(int kind) { return sliceField(kind, 1)->GetValue().utf8_string(); }

  void mouse(int kind, wxEventType type, int x, int y, bool left = false, bool right = false, int wheel = 0) {
    gui::Held held;
    held.left = left;
    held.right = right;
    gui::mouse(canvas(kind), type, x, y, held, wheel);
  }
  void key(int kind, wxEventType type, int code) {
    wxGLVolumeRender* c = canvas(kind);
    wxKeyEvent e(type);
    e.m_keyCode = code;
    e.SetEventObject(c);
    e.SetId(c->GetId());
    c->GetEventHandler()->ProcessEvent(e);
  }
  // A button as its click reaches it; menu items through the frame.
  void tick(int id, bool on) {
    auto* box = control<wxCheckBox>(id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetInt(on ? 1 : 0);
    e.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(e);
    gui::pump(60);
  }
  // The bar moved to `position` as its own thumb-track event reports it.
  void scrollTo(int kind, int position) {
    wxScrollBar* b = bar(kind);
    b->SetThumbPosition(position);
    wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, b->GetId(), position, wxVERTICAL);
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
    gui::pump(60);
  }
  Picture picture(int kind) {
    SCOPED_TRACE(kind);
    return gui::draw(canvas(kind));
  }
  std::vector<float> modelView3D() {
    const float* m = in->getModelViewMatrix(VOLUME3D);
    return std::vector<float>(m, m + 16);
  }
  // Window position (origin top left) of an object point of a view, through
  // the matrices the view handed back with its last frame.
  wxPoint windowOf(int kind, double x, double y, double z) {
    const double object[3] = {x, y, z};
    double window[3] = {0, 0, 0};
    EXPECT_TRUE(Picking_project(object, in->getModelViewMatrix(kind), in->getProjectionMatrix(kind),
                                in->getViewport(kind), window));
    const int h = in->getViewport(kind)[3];
    return wxPoint(static_cast<int>(std::floor(window[0])), h - static_cast<int>(std::floor(window[1])) - 1);
  }

  Interactions* in = nullptr;
  _DCMDataStruct* data = nullptr;
};

// --- rotation --------------------------------------------------------------------

TEST_F(ViewInteractionTest, LeftDragRotatesTheViewOnlyWhenItStartsInsideAndNoKeyHoldsIt) {
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  const int w = size.x, h = size.y, cx = w / 2, cy = h / 2;
  enum Mode { TRANSFORM, ERASER };
  const struct {
    const char* what;
    int pressX, pressY, endX, endY;
    int keyCanvas, keyCode;  // key held during the drag (-1: none)
    Mode mode;
    bool rightButton;
    bool rotates;
  } cases[] = {
      {"left drag inside the view", cx, cy, cx + 60, cy - 40, -1, 0, TRANSFORM, false, true},
      {"drag from left of the view", -5, cy, cx, cy - 40, -1, 0, TRANSFORM, false, false},
      {"drag from above the view", cx, -3, cx + 30, cy, -1, 0, TRANSFORM, false, false},
      {"drag that stays past the right edge", w - 2, cy, w + 40, cy + 30, -1, 0, TRANSFORM, false, false},
      {"E held in erasing mode", cx, cy, cx + 60, cy - 40, VOLUME3D, 'E', ERASER, false, false},
      {"M held", cx, cy, cx + 60, cy - 40, VOLUME3D, 'M', TRANSFORM, false, false},
      {"E pressed over the axial view", cx, cy, cx + 60, cy - 40, AXIAL, 'E', ERASER, false, true},
      {"right drag", cx, cy, cx + 60, cy - 40, -1, 0, TRANSFORM, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    click(1005);  // reset transformations
    if (c.mode == ERASER) click(1013);
    ASSERT_EQ(in->getInteractionMode(), c.mode == ERASER ? INTERACTION_ERASING : INTERACTION_TRANSFORMATION);
    gui::pump(100);
    const _Matrix16 before = in->getRotationMatrix();
    const std::vector<float> modelViewBefore = modelView3D();
    const Picture pictureBefore = picture(VOLUME3D);

    // The same drag replayed on a trackball of its own, with the position
    // mapping of the view: where a correct rotation must end.
    Trackball expected;
    float yAxis[3] = {0, 1, 0};
    expected.rotateQuaternion(yAxis, 90.0f);  // the reset orientation
    auto nx = [&](int x) { return static_cast<float>((2.0 * x - w) / w); };
    auto ny = [&](int y) { return static_cast<float>((h - 2.0 * y) / h); };
    expected.start(nx(c.pressX), ny(c.pressY));

    if (c.keyCanvas >= 0) key(c.keyCanvas, wxEVT_KEY_DOWN, c.keyCode);
    const bool left = !c.rightButton;
    mouse(VOLUME3D, left ? wxEVT_LEFT_DOWN : wxEVT_RIGHT_DOWN, c.pressX, c.pressY, left, !left);
    const int steps = 6;
    for (int s = 1; s <= steps; ++s) {
      const int x = c.pressX + (c.endX - c.pressX) * s / steps, y = c.pressY + (c.endY - c.pressY) * s / steps;
      mouse(VOLUME3D, wxEVT_MOTION, x, y, left, !left);
      expected.update(nx(x), ny(y));
    }
    mouse(VOLUME3D, left ? wxEVT_LEFT_UP : wxEVT_RIGHT_UP, c.endX, c.endY);
    if (c.keyCanvas >= 0) key(c.keyCanvas, wxEVT_KEY_UP, c.keyCode);
    gui::pump(150);  // the views repaint and hand back

    const _Matrix16 after = in->getRotationMatrix();
    float m[4][4];
    expected.buildRotMatrix(m);
    bool changed = false;
    for (int i = 0; i < 16; ++i) {
      changed |= std::fabs(after.m[i] - before.m[i]) > 1e-4f;
      if (c.rotates) {
        EXPECT_NEAR(after.m[i], m[i / 4][i % 4], 1e-4f) << i;
      }
    }
    EXPECT_EQ(changed, c.rotates);
    const std::vector<float> modelViewAfter = modelView3D();
    bool handedBackChanged = false;
    for (int i = 0; i < 16; ++i) handedBackChanged |= std::fabs(modelViewAfter[i] - modelViewBefore[i]) > 1e-4f;
    EXPECT_EQ(handedBackChanged, c.rotates);
    const Picture pictureAfter = picture(VOLUME3D);
    if (c.rotates) {
      EXPECT_GT(pictureAfter.differingPixels(pictureBefore), pictureAfter.width * pictureAfter.height / 50);
    } else if (c.mode != ERASER) {
      // (The eraser's own marks may show; its tests are elsewhere.)
      EXPECT_EQ(pictureAfter.differingPixels(pictureBefore), 0);
    }
    if (c.mode == ERASER) click(1013);
  }
  EXPECT_FALSE(in->isKeyPressedE());
  EXPECT_FALSE(in->isKeyPressedM());
}

// A key held over the 3D view ends when it is let go anywhere, or when the
// focus leaves: later drags neither erase nor keep the view still.
TEST_F(ViewInteractionTest, AKeyLetGoOverAnotherViewOrAfterTheFocusLeftIsNoLongerHeld) {
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  const int cx = size.x / 2, cy = size.y / 2;
  tick(ID_CHECK_ENABLE_ERASER, true);
  ASSERT_EQ(in->getInteractionMode(), INTERACTION_ERASING);
  const LargeBytes tags = data->controlVolume;
  // A drag in erasing mode from the reset view (the reset lets keys go, so
  // it comes before them): true when it turned the view.
  auto resetView = [&] {
    click(1005);
    picture(VOLUME3D);
  };
  auto dragTurns = [&] {
    const _Matrix16 before = in->getRotationMatrix();
    mouse(VOLUME3D, wxEVT_LEFT_DOWN, cx, cy, true);
    for (int s = 1; s <= 4; ++s) mouse(VOLUME3D, wxEVT_MOTION, cx + 12 * s, cy - 8 * s, true);
    mouse(VOLUME3D, wxEVT_LEFT_UP, cx + 48, cy - 32);
    gui::pump(60);
    bool turned = false;
    for (int i = 0; i < 16; ++i) turned |= std::fabs(in->getRotationMatrix().m[i] - before.m[i]) > 1e-4f;
    return turned;
  };
  const struct {
    const char* what;
    int key;
    std::function<void()> letGo;
  } cases[] = {
      {"E let go over the axial view", 'E', [&] { key(AXIAL, wxEVT_KEY_UP, 'E'); }},
      {"E let go over the sagittal view", 'E', [&] { key(SAGITTAL, wxEVT_KEY_UP, 'E'); }},
      {"M let go over the coronal view", 'M', [&] { key(CORONAL, wxEVT_KEY_UP, 'M'); }},
      {"E held while the 3D view loses the focus", 'E',
       [&] {
         wxFocusEvent lost(wxEVT_KILL_FOCUS, canvas(VOLUME3D)->GetId());
         lost.SetEventObject(canvas(VOLUME3D));
         canvas(VOLUME3D)->GetEventHandler()->ProcessEvent(lost);
       }},
      {"E held while the window is left", 'E',
       [&] {
         wxActivateEvent left(wxEVT_ACTIVATE, false, main->GetId());
         left.SetEventObject(main);
         main->GetEventHandler()->ProcessEvent(left);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetView();
    key(VOLUME3D, wxEVT_KEY_DOWN, c.key);
    ASSERT_TRUE(c.key == 'E' ? in->isKeyPressedE() : in->isKeyPressedM());
    c.letGo();
    EXPECT_FALSE(in->isKeyPressedE() || in->isKeyPressedM() || in->isKeyPressedP() || in->isKeyPressedZ());
    EXPECT_TRUE(dragTurns());
    EXPECT_TRUE(data->controlVolume == tags) << "a drag erased without E";
  }
  // While E is held the same drag erases and does not turn the view.
  resetView();
  key(VOLUME3D, wxEVT_KEY_DOWN, 'E');
  EXPECT_FALSE(dragTurns());
  key(VOLUME3D, wxEVT_KEY_UP, 'E');
  EXPECT_FALSE(data->controlVolume == tags);
}

// The real keyboard: E pressed over the 3D view, the pointer clicks the axial
// view (which takes the focus) and E is let go there.
TEST_F(ViewInteractionTest, RealKeyLetGoAfterClickingAnotherView) {
  const wxRect r3D = canvas(VOLUME3D)->GetScreenRect(), rAxial = canvas(AXIAL)->GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(r3D.x + r3D.width / 2, r3D.y + r3D.height / 2);
  gui::pump(80);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);  // the 3D view takes the focus
  gui::pump(120);
  ASSERT_TRUE(canvas(VOLUME3D)->HasFocus());
  sim.KeyDown('E');
  gui::pump(120);
  ASSERT_TRUE(in->isKeyPressedE());
  sim.MouseMove(rAxial.x + rAxial.width / 2, rAxial.y + rAxial.height / 2);
  gui::pump(80);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  gui::pump(120);
  sim.KeyUp('E');
  gui::pump(120);
  EXPECT_FALSE(in->isKeyPressedE());
}

TEST_F(ViewInteractionTest, RealPointerDragOverThe3DViewRotatesIt) {
  // The whole road: X pointer events, the toolkit, the canvas, the trackball.
  const _Matrix16 before = in->getRotationMatrix();
  const Picture pictureBefore = picture(VOLUME3D);
  const wxRect r = canvas(VOLUME3D)->GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  gui::pump(80);
  sim.MouseDown();
  gui::pump(80);
  for (int step = 1; step <= 5; ++step) {
    sim.MouseMove(r.x + r.width / 2 + 12 * step, r.y + r.height / 2 - 8 * step);
    gui::pump(40);
  }
  sim.MouseUp();
  gui::pump(200);
  bool turned = false;
  for (int i = 0; i < 16; ++i) turned |= std::fabs(in->getRotationMatrix().m[i] - before.m[i]) > 1e-3f;
  EXPECT_TRUE(turned);
  EXPECT_GT(picture(VOLUME3D).differingPixels(pictureBefore), 100);
  gui::screenshot(main, "view_after_pointer_drag");
}

// Each gesture draws the views whose picture it changes and no others, as
// counted by the frames the real canvases draw.
TEST_F(ViewInteractionTest, GesturesDrawOnlyTheViewsTheyChange) {
  gui::pump(200);
  auto frames = [] {
    std::vector<long> f;
    for (int k = SAGITTAL; k <= VOLUME3D; ++k) f.push_back(wxGLVolumeRender::framesDrawn(k));
    return f;
  };
  auto drawn = [&](const std::vector<long>& before) {
    std::vector<long> d = frames();
    for (size_t k = 0; k < d.size(); ++k) d[k] -= before[k];
    return d;
  };
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  const int cx = size.x / 2, cy = size.y / 2;

  // A rotation: the 3D view only, a frame for each step it is given time for.
  // (The toolkit redraws every canvas once when the focus first moves to the
  // 3D view; a user's drag starts with the focus there after the first click.)
  canvas(VOLUME3D)->SetFocus();
  gui::pump(200);
  std::vector<long> before = frames();
  mouse(VOLUME3D, wxEVT_LEFT_DOWN, cx, cy, true);
  for (int step = 1; step <= 4; ++step) {
    mouse(VOLUME3D, wxEVT_MOTION, cx + 10 * step, cy - 5 * step, true);
    gui::pump(40);
  }
  mouse(VOLUME3D, wxEVT_LEFT_UP, cx + 40, cy - 20);
  gui::pump(150);
  std::vector<long> d = drawn(before);
  EXPECT_GE(d[VOLUME3D], 4);
  EXPECT_EQ(d[SAGITTAL], 0);
  EXPECT_EQ(d[CORONAL], 0);
  EXPECT_EQ(d[AXIAL], 0);

  // A slice scroll: its own view, and the 3D view only while it draws that plane.
  for (bool drawPlane : {false, true}) {
    SCOPED_TRACE(drawPlane ? "axial plane drawn in the 3D view" : "no plane in the 3D view");
    Interactions::setDrawPlaneSide1(AXIAL, drawPlane);
    main->refreshViews();
    gui::pump(150);
    before = frames();
    const wxSize axial = canvas(AXIAL)->GetClientSize();
    mouse(AXIAL, wxEVT_MOUSEWHEEL, axial.x / 2, axial.y / 2, false, false, -120);
    gui::pump(150);
    d = drawn(before);
    EXPECT_EQ(d[AXIAL], 1);
    EXPECT_EQ(d[SAGITTAL], 0);
    EXPECT_EQ(d[CORONAL], 0);
    EXPECT_EQ(d[VOLUME3D], drawPlane ? 1 : 0);
  }
  Interactions::setDrawPlaneSide1(AXIAL, false);

  // The pointer moving over the transfer-function editor with no button held.
  tf->Show(true);
  gui::pump(300);
  Transfer1D* editor = tf->getCanvas();
  ASSERT_NE(editor, nullptr);
  const int editorRenders = editor->renderCount();
  before = frames();
  const wxSize tfSize = editor->GetClientSize();
  for (int step = 0; step < 5; ++step) {
    wxMouseEvent e(wxEVT_MOTION);
    e.SetPosition(wxPoint(tfSize.x / 3 + 10 * step, tfSize.y / 2));
    e.SetEventObject(editor);
    e.SetId(editor->GetId());
    editor->GetEventHandler()->ProcessEvent(e);
    gui::pump(30);
  }
  gui::pump(100);
  EXPECT_EQ(drawn(before), std::vector<long>(4, 0));
  EXPECT_EQ(editor->renderCount(), editorRenders);
  tf->Show(false);
}

TEST_F(ViewInteractionTest, WheelOverThe3DViewZooms) {
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  const Picture before = picture(VOLUME3D);
  mouse(VOLUME3D, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, 120);
  gui::pump(100);
  EXPECT_FLOAT_EQ(in->getScale(), 1.1f);
  const Picture closer = picture(VOLUME3D);
  EXPECT_GT(closer.foreground(), before.foreground() * 11 / 10);
  mouse(VOLUME3D, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, -120);
  mouse(VOLUME3D, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, -120);
  gui::pump(100);
  EXPECT_FLOAT_EQ(in->getScale(), 0.9f);
  EXPECT_LT(picture(VOLUME3D).foreground(), before.foreground());
}

// Zooming out stops while the volume still shows, the right way round;
// zooming in stops too.
TEST_F(ViewInteractionTest, ZoomStopsBeforeTheVolumeVanishesOrTurnsOver) {
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  // Where the bright corner marker lies relative to the view centre.
  auto markerSide = [&](const Picture& p, double* sx, double* sy) {
    double x = 0, y = 0;
    int n = 0;
    for (int row = 0; row < p.height; ++row)
      for (int col = 0; col < p.width; ++col)
        if (p.foregroundAt(col, row)) {
          x += col;
          y += row;
          ++n;
        }
    if (n == 0) return false;
    *sx = x / n - p.width / 2.0;
    *sy = y / n - p.height / 2.0;
    return true;
  };
  const Picture first = picture(VOLUME3D);
  double fx = 0, fy = 0;
  ASSERT_TRUE(markerSide(first, &fx, &fy));
  for (int i = 0; i < 15; ++i) click(ID_BUTTON_ZOOM_OUT);
  EXPECT_FLOAT_EQ(in->getScale(), kMinScale);
  const Picture smallest = picture(VOLUME3D);
  gui::screenshot(main, "view_zoomed_out_to_the_limit");
  // The volume spans a tenth of the view: still more than a few pixels.
  EXPECT_GT(smallest.foreground(), 50);
  EXPECT_LT(smallest.foreground(), first.foreground() / 20);
  double sx = 0, sy = 0;
  ASSERT_TRUE(markerSide(smallest, &sx, &sy));
  // Its shape leans the same way as at scale 1: not mirrored.
  EXPECT_GT(sx * fx + sy * fy, 0.0);
  // The wheel stops there too.
  for (int i = 0; i < 5; ++i) mouse(VOLUME3D, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, -120);
  gui::pump(60);
  EXPECT_FLOAT_EQ(in->getScale(), kMinScale);
  EXPECT_EQ(picture(VOLUME3D).differingPixels(smallest), 0);
  for (int i = 0; i < 120; ++i) mouse(VOLUME3D, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, 120);
  EXPECT_FLOAT_EQ(in->getScale(), kMaxScale);
  click(ID_BUTTON_ZOOM_IN);
  EXPECT_FLOAT_EQ(in->getScale(), kMaxScale);
  click(1005);
  EXPECT_FLOAT_EQ(in->getScale(), 1.0f);
}

// Zoomed in as far as the view allows, the middle of the volume fills the
// view: the bound stops before the volume leaves the view's depth range.
TEST_F(ViewInteractionTest, ZoomedInToTheLimitTheVolumeStillFillsTheView) {
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  const Picture first = picture(VOLUME3D);
  const int cx = first.width / 2, cy = first.height / 2;
  ASSERT_TRUE(first.foregroundAt(cx, cy));
  for (int i = 0; i < 200; ++i) mouse(VOLUME3D, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, 120);
  gui::pump(60);
  EXPECT_FLOAT_EQ(in->getScale(), kMaxScale);
  const Picture zoomed = picture(VOLUME3D);
  gui::screenshot(main, "view_zoomed_in_to_the_limit");
  EXPECT_TRUE(zoomed.foregroundAt(cx, cy)) << "the view is empty in the middle";
  EXPECT_GT(zoomed.foreground(), zoomed.width * zoomed.height / 2);
}

// --- slices: wheel, bars, picks --------------------------------------------------

TEST_F(ViewInteractionTest, WheelOverASliceViewStepsItsSliceAndStaysOnTheBar) {
  struct Case {
    int kind;
    int start;     // -1: the last slice
    int rotation;  // wheel rotation of one notch
    int expected;  // -1: the last slice, -2: the one before
  };
  const Case cases[] = {
      {AXIAL, -1, 120, -1},    {AXIAL, -1, -120, -2},  {AXIAL, 0, -120, 0},    {AXIAL, 3, 120, 4},
      {SAGITTAL, -1, 120, -1}, {SAGITTAL, 0, -120, 0}, {SAGITTAL, 5, -120, 4}, {CORONAL, -1, 120, -1},
      {CORONAL, 0, -120, 0},   {CORONAL, 7, 120, 8},
  };
  for (const Case& c : cases) {
    const int range = bar(c.kind)->GetRange();
    ASSERT_EQ(range, Interactions_sliceCount(data, c.kind));
    const int start = c.start == -1 ? range - 1 : c.start;
    const int expected = c.expected == -1 ? range - 1 : c.expected == -2 ? range - 2 : c.expected;
    SCOPED_TRACE(::testing::Message() << "view " << c.kind << " from " << start << " wheel " << c.rotation);
    scrollTo(c.kind, start);
    ASSERT_EQ(shownSlice(c.kind), std::to_string(start));
    const wxSize size = canvas(c.kind)->GetClientSize();
    mouse(c.kind, wxEVT_MOUSEWHEEL, size.x / 2, size.y / 2, false, false, c.rotation);
    gui::pump(60);
    EXPECT_EQ(shownSlice(c.kind), std::to_string(expected));
    EXPECT_EQ(shownTotal(c.kind), std::to_string(range));
    EXPECT_EQ(bar(c.kind)->GetThumbPosition(), expected);
    EXPECT_EQ(in->getPlaneIndex(c.kind), expected);
    // The slice is one of the volume's: the view still shows it.
    const Picture p = picture(c.kind);
    EXPECT_GT(p.foreground(), p.width * p.height / 10);
  }
}

TEST_F(ViewInteractionTest, SliceBarDraggedToItsEndShowsTheLastSlice) {
  // The real bar under the real pointer: press on the bar and drag far past
  // its lower end, as a user flinging the thumb down.
  for (const SliceBar& b : kBars) {
    SCOPED_TRACE(b.kind);
    scrollTo(b.kind, 0);
    wxScrollBar* s = bar(b.kind);
    const int range = s->GetRange();
    const wxRect r = s->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    gui::pump(80);
    sim.MouseDown();
    gui::pump(80);
    for (int step = 1; step <= 4; ++step) {
      sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2 + step * r.height);
      gui::pump(60);
    }
    sim.MouseUp();
    gui::pump(150);
    EXPECT_EQ(s->GetThumbPosition(), range - 1);
    EXPECT_EQ(shownSlice(b.kind), std::to_string(range - 1));
    EXPECT_EQ(shownTotal(b.kind), std::to_string(range));
    EXPECT_EQ(in->getPlaneIndex(b.kind), range - 1);
    const Picture p = picture(b.kind);
    EXPECT_GT(p.foreground(), p.width * p.height / 10);
  }
}

TEST_F(ViewInteractionTest, RightClickAndDragInASliceViewMoveTheOtherTwoPlanes) {
  // Object axes shown across (u) and up (v) each slice view, as the planes
  // that move along them.
  struct ViewAxes {
    int view, planeU, planeV;
  };
  const ViewAxes views[] = {{SAGITTAL, CORONAL, AXIAL}, {CORONAL, AXIAL, SAGITTAL}, {AXIAL, CORONAL, SAGITTAL}};
  // The probe first, on a pipeline where the cursor was never on.
  for (QueryToolType tool : {QUERY_PROBE, QUERY_CURSOR3D}) {
    SCOPED_TRACE(tool == QUERY_PROBE ? "probe" : "cursor");
    importPhantom();
    in->setQueryToolType(tool);
    if (tool == QUERY_PROBE)
      in->setUseProbe(true);
    else
      in->setCursor3D(true);
    main->refreshViews();
    gui::pump(200);

    for (const ViewAxes& v : views) {
      SCOPED_TRACE(::testing::Message() << "view " << v.view);
      int before[3];
      for (int k = 0; k < 3; ++k) before[k] = in->getPlaneIndex(k);
      // The object coordinate of the middle of slice `index` of a plane.
      auto slice = [&](int plane, int index) {
        const int axis = Planes_axisOf(plane);
        return (index + 0.5) / bar(plane)->GetRange() / data->inverseExtent[axis];
      };
      const wxSize size = canvas(v.view)->GetClientSize();

      // A click on the background changes nothing.
      mouse(v.view, wxEVT_RIGHT_DOWN, 1, 1, false, true);
      mouse(v.view, wxEVT_RIGHT_UP, 1, 1);
      gui::pump(60);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(in->getPlaneIndex(k), before[k]) << k;

      // Press on one slice pair, then drag to another.
      const int rangeU = bar(v.planeU)->GetRange(), rangeV = bar(v.planeV)->GetRange();
      const int targets[2][2] = {{1, rangeV - 2}, {rangeU - 2, 2}};
      for (int step = 0; step < 2; ++step) {
        const int iu = targets[step][0], iv = targets[step][1];
        const wxPoint at = windowOf(v.view, slice(v.planeU, iu), slice(v.planeV, iv), 0.0);
        ASSERT_TRUE(at.x > 0 && at.y > 0 && at.x < size.x && at.y < size.y) << at.x << "," << at.y;
        if (step == 0)
          mouse(v.view, wxEVT_RIGHT_DOWN, at.x, at.y, false, true);
        else
          mouse(v.view, wxEVT_MOTION, at.x, at.y, false, true);
        gui::pump(60);
        EXPECT_EQ(shownSlice(v.planeU), std::to_string(iu)) << "step " << step;
        EXPECT_EQ(bar(v.planeU)->GetThumbPosition(), iu) << "step " << step;
        EXPECT_EQ(shownSlice(v.planeV), std::to_string(iv)) << "step " << step;
        EXPECT_EQ(bar(v.planeV)->GetThumbPosition(), iv) << "step " << step;
        EXPECT_EQ(shownSlice(v.view), std::to_string(before[v.view])) << "step " << step;
        EXPECT_EQ(bar(v.view)->GetThumbPosition(), before[v.view]) << "step " << step;
      }
      mouse(v.view, wxEVT_RIGHT_UP, 0, 0);
      // The slice views repaint with their new hand-back before the next view.
      gui::pump(150);
    }
  }
}

// --- view commands -------------------------------------------------------------

TEST_F(ViewInteractionTest, SideButtonsTurnTheVolumeToTheirSide) {
  const M3 y90 = rotation(0, 1, 0, 90);
  const struct {
    int id;
    const char* side;
    M3 expected;  // rows of the rotation matrix
  } cases[] = {
      {1017, "front", rotation(0, 1, 0, -90)},
      {1018, "back", y90},
      {1019, "right", rotation(0, 1, 0, 180)},
      {1020, "left", rotation(0, 1, 0, 0)},
      {1021, "bottom", times(y90, rotation(1, 0, 0, 90))},
      {1022, "top", times(y90, rotation(1, 0, 0, -90))},
  };
  // Start from a dragged view: a side button does not depend on where the view was.
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  mouse(VOLUME3D, wxEVT_LEFT_DOWN, size.x / 2, size.y / 2, true);
  mouse(VOLUME3D, wxEVT_MOTION, size.x / 2 + 50, size.y / 2 + 30, true);
  mouse(VOLUME3D, wxEVT_LEFT_UP, size.x / 2 + 50, size.y / 2 + 30);
  gui::pump(100);

  std::vector<Picture> pictures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const long frames = wxGLVolumeRender::framesDrawn(VOLUME3D);
    click(c.id);
    gui::pump(100);
    EXPECT_GT(wxGLVolumeRender::framesDrawn(VOLUME3D), frames);  // the view repainted
    const _Matrix16 m = in->getRotationMatrix();
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(m.m[4 * r + col], c.expected.a[r][col], 1e-5) << r << col;
    pictures.push_back(picture(VOLUME3D));
    EXPECT_GT(pictures.back().foreground(), pictures.back().width * pictures.back().height / 20);
    if (c.id == 1017) gui::screenshot(main, "view_side_front");
  }
  // Six different pictures; the same button again gives the same picture.
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j)
      EXPECT_GT(pictures[i].differingPixels(pictures[j]), 100) << cases[i].side << " and " << cases[j].side;
  click(1017);
  EXPECT_EQ(picture(VOLUME3D).differingPixels(pictures[0]), 0);
}

TEST_F(ViewInteractionTest, BoxButtonTogglesTheBoundingBox) {
  const Picture plain = picture(VOLUME3D);
  ASSERT_FALSE(in->isBoundingBoxChecked());
  click(1014);
  EXPECT_TRUE(in->isBoundingBoxChecked());
  const Picture boxed = picture(VOLUME3D);
  EXPECT_GT(boxed.differingPixels(plain), 50);
  click(1014);
  EXPECT_FALSE(in->isBoundingBoxChecked());
  EXPECT_EQ(picture(VOLUME3D).differingPixels(plain), 0);
}

TEST_F(ViewInteractionTest, ClipRemovesOneSideOfThePlaneAndFlipPlaneTheOther) {
  // Each plane is clipped in an orientation that shows it edge-on.
  const struct {
    int plane, clipId, sideButton;
  } cases[] = {
      {AXIAL, 1045, 1018},     // back side: y runs up the view
      {SAGITTAL, 1051, 1018},  // back side: z runs across
      {CORONAL, 1057, 1019},   // right side: x runs across
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "plane " << c.plane);
    click(c.sideButton);
    const int range = bar(c.plane)->GetRange();
    scrollTo(c.plane, range / 2);
    gui::pump(100);
    const Picture whole = picture(VOLUME3D);

    // The plane's trace on the screen: a point on it and the direction in
    // which its axis runs on the screen (window coordinates from the bottom).
    const int axis = Planes_axisOf(c.plane);
    double centre[3], further[3];
    for (int a = 0; a < 3; ++a) centre[a] = further[a] = data->normalizedExtent[a] / 2.0;
    centre[axis] = static_cast<double>(range / 2) / range / data->inverseExtent[axis];
    further[axis] = centre[axis] + 0.1;
    double wc[3], wf[3];
    ASSERT_TRUE(Picking_project(centre, in->getModelViewMatrix(VOLUME3D), in->getProjectionMatrix(VOLUME3D),
                                in->getViewport(VOLUME3D), wc));
    ASSERT_TRUE(Picking_project(further, in->getModelViewMatrix(VOLUME3D), in->getProjectionMatrix(VOLUME3D),
                                in->getViewport(VOLUME3D), wf));
    double dir[2] = {wf[0] - wc[0], wf[1] - wc[1]};
    const double length = std::hypot(dir[0], dir[1]);
    ASSERT_GT(length, 10.0);  // the plane is seen edge-on
    dir[0] /= length;
    dir[1] /= length;
    // Foreground pixels on each side of the trace (2 pixels of it left out).
    auto sides = [&](const Picture& p, int* below, int* above) {
      *below = *above = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          if (!p.foregroundAt(x, y)) continue;
          const double s = (x + 0.5 - wc[0]) * dir[0] + (y + 0.5 - wc[1]) * dir[1];
          if (s < -2.0) ++*below;
          if (s > 2.0) ++*above;
        }
    };
    int below = 0, above = 0;
    sides(whole, &below, &above);
    ASSERT_GT(below, whole.width * whole.height / 40);
    ASSERT_GT(above, whole.width * whole.height / 40);

    tick(c.clipId, true);
    int clippedBelow = 0, clippedAbove = 0;
    sides(picture(VOLUME3D), &clippedBelow, &clippedAbove);
    tick(1023, true);  // "Flip Plane"
    int flippedBelow = 0, flippedAbove = 0;
    sides(picture(VOLUME3D), &flippedBelow, &flippedAbove);

    // One half goes, the other stays whole; flipping swaps them.
    const bool keepsAbove = clippedAbove > 0;
    EXPECT_EQ(keepsAbove ? clippedBelow : clippedAbove, 0);
    EXPECT_NEAR(keepsAbove ? clippedAbove : clippedBelow, keepsAbove ? above : below, 0.05 * (above + below));
    EXPECT_EQ(keepsAbove ? flippedAbove : flippedBelow, 0);
    EXPECT_NEAR(keepsAbove ? flippedBelow : flippedAbove, keepsAbove ? below : above, 0.05 * (above + below));
    if (c.plane == AXIAL) gui::screenshot(main, "view_clip_axial_flipped");

    tick(1023, false);
    tick(c.clipId, false);
    EXPECT_EQ(picture(VOLUME3D).differingPixels(whole), 0);
  }
}

TEST_F(ViewInteractionTest, MaximiseFillsTheMainAreaAndRestoreBringsTheLayoutBack) {
  wxWindow* viewport3D = wxWindow::FindWindowById(1042, main)->GetParent();
  wxWindow* mainArea = viewport3D->GetParent();
  // The left tool book holds the pages of the tool buttons (1024: "Paint").
  wxWindow* toolBook = wxWindow::FindWindowById(1024, main)->GetParent()->GetParent();
  ASSERT_TRUE(toolBook->IsShown());
  wxWindow* viewports[4] = {bar(SAGITTAL)->GetParent(), bar(CORONAL)->GetParent(), bar(AXIAL)->GetParent(), viewport3D};
  const int buttons[4] = {1052, 1058, 1046, 1041};  // by view kind
  const char* names[4] = {"sagittal", "coronal", "axial", "3d"};
  wxRect layout[4];
  for (int v = 0; v < 4; ++v) layout[v] = viewports[v]->GetRect();

  for (int view : {SAGITTAL, VOLUME3D, AXIAL, CORONAL}) {
    SCOPED_TRACE(names[view]);
    const wxSize canvasBefore = canvas(view)->GetClientSize();
    click(buttons[view]);
    gui::pump(150);
    for (int other = 0; other < 4; ++other)
      EXPECT_EQ(control<wxWindow>(buttons[other])->IsThisEnabled(), other == view) << names[other];
    EXPECT_EQ(viewports[view]->GetSize(), mainArea->GetSize());
    EXPECT_EQ(viewports[view]->GetPosition(), view == VOLUME3D ? wxPoint(0, 0) : mainArea->GetPosition());
    EXPECT_FALSE(toolBook->IsShown());
    EXPECT_EQ(viewport3D->IsShown(), view == VOLUME3D);
    // The view draws at its new size.
    const wxSize canvasBig = canvas(view)->GetClientSize();
    EXPECT_GT(canvasBig.x * canvasBig.y, canvasBefore.x * canvasBefore.y);
    const Picture big = picture(view);
    EXPECT_EQ(big.width, canvasBig.x);
    EXPECT_GT(big.foreground(), big.width * big.height / 20);
    if (view == SAGITTAL) gui::screenshot(main, "view_sagittal_maximised");

    click(buttons[view]);
    gui::pump(150);
    for (int other = 0; other < 4; ++other) {
      EXPECT_TRUE(control<wxWindow>(buttons[other])->IsThisEnabled()) << names[other];
      const wxRect r = viewports[other]->GetRect();
      EXPECT_NEAR(r.x, layout[other].x, 1) << names[other];
      EXPECT_NEAR(r.y, layout[other].y, 1) << names[other];
      EXPECT_NEAR(r.width, layout[other].width, 1) << names[other];
      EXPECT_NEAR(r.height, layout[other].height, 1) << names[other];
      EXPECT_TRUE(viewports[other]->IsShown()) << names[other];
    }
    EXPECT_TRUE(toolBook->IsShown());
    EXPECT_EQ(canvas(view)->GetClientSize(), canvasBefore);
  }
}

// --- cost of a drag step -----------------------------------------------------------

// Handling one motion event of a drag in the 3D view, picking included, with
// the real widgets the drag updates. Repaints are only requested here; the
// frame they cost is the renderer benchmark's. Prints one line per gesture:
// "wx_drag_<gesture> median <us> us mean <us> us".
TEST_F(ViewInteractionTest, DragStepInThe3DViewCostsFarLessThanAFrame) {
  const wxSize size = canvas(VOLUME3D)->GetClientSize();
  const int cx = size.x / 2, cy = size.y / 2;
  const int events = 600;
  struct Gesture {
    const char* name;
    QueryToolType tool;
    bool left;
  };
  const Gesture gestures[] = {{"rotate", QUERY_NONE, true},
                              {"cursor", QUERY_CURSOR3D, false},
                              {"probe", QUERY_PROBE, false},
                              {"lens", QUERY_LENS, false}};
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.name);
    click(1005);
    in->setQueryToolType(g.tool);
    in->setCursor3D(g.tool == QUERY_CURSOR3D);
    in->setUseProbe(g.tool == QUERY_PROBE);
    for (int a = 0; a < 3; ++a) {
      // The cursor and the probe start inside the volume.
      Interactions::floatParams.cursor3DPosition[a] = data->normalizedExtent[a] / 2;
      Interactions::probeVars.probe3DPosition[a] = data->normalizedExtent[a] / 2;
    }
    main->refreshViews();
    gui::pump(150);
    int planesBefore[3];
    for (int k = 0; k < 3; ++k) planesBefore[k] = in->getPlaneIndex(k);
    const _Matrix16 rotationBefore = in->getRotationMatrix();

    mouse(VOLUME3D, g.left ? wxEVT_LEFT_DOWN : wxEVT_RIGHT_DOWN, cx, cy, g.left, !g.left);
    std::vector<double> micros;
    micros.reserve(events);
    for (int i = 0; i < events; ++i) {
      // A small circle around the view centre, over the volume.
      const double t = i * 0.05;
      const int x = cx + static_cast<int>(25 * std::cos(t)), y = cy + static_cast<int>(25 * std::sin(t));
      const auto start = std::chrono::steady_clock::now();
      mouse(VOLUME3D, wxEVT_MOTION, x, y, g.left, !g.left);
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    mouse(VOLUME3D, g.left ? wxEVT_LEFT_UP : wxEVT_RIGHT_UP, cx, cy);
    gui::pump(100);

    // The drag did its work.
    if (g.tool == QUERY_NONE) {
      bool turned = false;
      for (int i = 0; i < 16; ++i) turned |= in->getRotationMatrix().m[i] != rotationBefore.m[i];
      EXPECT_TRUE(turned);
    } else if (g.tool == QUERY_LENS) {
      EXPECT_GT(Interactions::lensVars.lensDepth, 0.0f);
    } else {
      bool moved = false;
      for (int k = 0; k < 3; ++k) moved |= in->getPlaneIndex(k) != planesBefore[k];
      EXPECT_TRUE(moved);
    }
    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double m : micros) mean += m;
    mean /= micros.size();
    const double median = sorted[sorted.size() / 2];
    std::printf("wx_drag_%s median %.1f us mean %.1f us p90 %.1f us\n", g.name, median, mean,
                sorted[sorted.size() * 9 / 10]);
    // A frame's budget for the event is 1 ms.
    EXPECT_LT(median, 1000.0);
  }
  in->setCursor3D(false);
  in->setUseProbe(false);
}

}  // namespace
