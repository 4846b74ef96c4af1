// Curvilinear reformatting through the main window on the Colin head
// (Debian's mricron-data, 1 mm, 8 bits): "Paint", an outline dragged on the
// scalp in the 3D view with P held, "Crop", the depth slider, "Reset".
// Skipped when the template is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <wx/slider.h>
#include <wx/textctrl.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "interaction/NyraframeQueryTools.h"
#include "mesh/Mesh.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"

namespace {

const char* kColin = "/usr/share/mricron/templates/ch2.nii.gz";

// The Colin head as an axial 8-bit series, written once and kept in the
// build tree for later runs (a marker file says it is complete).
std::string colinSeries(std::string* error) {
  const std::string dir = testpaths::outputDir() + "/colin-1mm-8bit-axial";
  const std::string marker = dir + ".complete";
  if (std::filesystem::exists(marker)) return dir;
  std::filesystem::remove_all(dir);
  dicomfixture::Anatomy head;
  if (!dicomfixture::loadNifti(kColin, &head, error)) return std::string();
  dicomfixture::Layout layout = dicomfixture::axialLayout();
  layout.bitsAllocated = layout.bitsStored = 8;
  if (!dicomfixture::writeSeries(head, layout, dir, error)) return std::string();
  std::ofstream(marker) << "written\n";
  return dir;
}

using ref::Picture;

// Whether the pixel at mouse position (x, y) (origin top left) differs.
bool differs(const Picture& a, const Picture& b, int x, int y, int tolerance = 3) {
  return a.differsAt(b, x, a.height - 1 - y, tolerance);
}

class CurvilinearTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }
  template <typename T>
  T* control(int id) {
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, main));
  }
  void click(int id) {
    wxWindow* button = wxWindow::FindWindowById(id, main);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }
  void scrollDepth(wxEventType type, int position) {
    wxSlider* slider = control<wxSlider>(ID_SLIDER_DEPTH);
    wxScrollEvent event(type, ID_SLIDER_DEPTH, position, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
    gui::pump(50);
  }
  // Enabled states: Paint, Reset, Crop, and the depth label, slider and field.
  std::string pageState() {
    wxWindow* label = nullptr;
    for (wxWindow* child : control<wxSlider>(ID_SLIDER_DEPTH)->GetParent()->GetChildren())
      if (auto* text = dynamic_cast<wxStaticText*>(child))
        if (text->GetLabel() == "Depth:") label = text;
    std::string s;
    for (wxWindow* w :
         {wxWindow::FindWindowById(ID_BUTTON_PAINT, main), wxWindow::FindWindowById(ID_BUTTON_CURV_RESET, main),
          wxWindow::FindWindowById(ID_BUTTON_CROP, main), label, wxWindow::FindWindowById(ID_SLIDER_DEPTH, main),
          wxWindow::FindWindowById(ID_TEXT_DEPTH, main)})
      s += w && w->IsEnabled() ? '1' : '0';
    return s;
  }
  wxGLVolumeRender* canvas() { return main->getCanvas(VOLUME3D); }
  void mouse(wxEventType type, int x, int y, bool leftDown) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetLeftDown(leftDown);
    event.SetEventObject(canvas());
    event.SetId(canvas()->GetId());
    canvas()->GetEventHandler()->ProcessEvent(event);
  }
  void key(wxEventType type, int code) {
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(event);
  }
  Picture read3D() { return gui::draw(canvas()); }
  int64_t channelCount(int channel, uint8_t value, bool equal) {
    const auto& tags = main->getVolumeData()->controlVolume;
    int64_t n = 0;
    for (size_t v = size_t(channel); v < tags.size(); v += 4) n += (tags[v] == value) == equal;
    return n;
  }
};

TEST_F(CurvilinearTest, PaintCropDepthAndResetOnTheHead) {
  if (!std::filesystem::exists(kColin)) GTEST_SKIP() << kColin << " is not installed (package mricron-data)";
  std::string error;
  const std::string series = colinSeries(&error);
  ASSERT_FALSE(series.empty()) << error;
  ASSERT_TRUE(importSeries(series));
  ASSERT_EQ(main->getVolumeData()->dataType, DATA_8BIT);
  Interactions* in = main->getInteractions();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(pageState(), "100000") << "ready to paint";

  const Picture before = read3D();
  const int w = before.width, h = before.height;
  ASSERT_GT(w, 150);
  // The outline: a square over the middle 40 % of the view (the back of the head).
  const int lo = int(0.3 * w), hi = int(0.7 * w);

  click(ID_BUTTON_PAINT);
  EXPECT_EQ(pageState(), "011000") << "painting";
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_PAINTING);
  key(wxEVT_KEY_DOWN, 'P');
  mouse(wxEVT_LEFT_DOWN, lo, lo, true);
  gui::pump(100);  // the press's redraw, before the feedback lines
  const int corners[5][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
  for (int c = 0; c < 4; ++c)
    for (int s = 0; s <= 40; ++s)
      mouse(wxEVT_MOTION, corners[c][0] + (corners[c + 1][0] - corners[c][0]) * s / 40,
            corners[c][1] + (corners[c + 1][1] - corners[c][1]) * s / 40, true);
  gui::screenshot(main, "curvilinear_outline");
  mouse(wxEVT_LEFT_UP, lo, lo, false);
  key(wxEVT_KEY_UP, 'P');
  gui::pump(100);
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_TRANSFORMATION);
  ASSERT_NE(in->getMesh(), nullptr);
  EXPECT_GT(in->getMesh()->vertexCount(), 10u) << "an 8-bit head gets its surface mesh";
  EXPECT_GT(channelCount(0, TAG_PAINTED, true), 0);

  const auto t0 = std::chrono::steady_clock::now();
  click(ID_BUTTON_CROP);
  const double cropSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("Crop on the Colin head in a %dx%d 3D view: %.2f s, %d steps\n", w, h, cropSeconds,
              in->getCurvilinearSession().getCropStepCount());
  EXPECT_EQ(pageState(), "010111") << "cropped";
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_TRANSFORMATION);
  EXPECT_FALSE(main->getGaugeDialog()->IsShown());
  EXPECT_GE(main->getGaugeDialog()->gauge->GetValue(), 90);
  EXPECT_GT(in->getCurvilinearSession().getCropStepCount(), 100);  // 0.3 / displaceOffset (about 115 at 1 mm)
  EXPECT_EQ(channelCount(0, TAG_PAINTED, true), 0);
  EXPECT_GT(channelCount(1, 0, false), 10000);
  // Nothing is cut away until the slider moves.
  const Picture cropped = read3D();
  int changedAtZero = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) changedAtZero += differs(before, cropped, x, y);
  EXPECT_LT(changedAtZero, w * h / 1000);

  // The slider while dragged, then where it stops; the field shows millimetres.
  scrollDepth(wxEVT_SCROLL_THUMBTRACK, 10);
  EXPECT_EQ(control<wxTextCtrl>(ID_TEXT_DEPTH)->GetValue(), "10");
  scrollDepth(wxEVT_SCROLL_CHANGED, 20);
  EXPECT_EQ(control<wxTextCtrl>(ID_TEXT_DEPTH)->GetValue(), "20");  // 20 x 1 mm
  EXPECT_EQ(control<wxSlider>(ID_SLIDER_DEPTH)->GetValue(), 20);
  EXPECT_FLOAT_EQ(Interactions::floatParams.depthSlicing, 2.0f * 20.0f * in->getDisplaceOffset());

  const Picture peeled = read3D();
  gui::screenshot(main, "curvilinear_peeled");
  // Inside the painted square the scalp is gone; well outside it the head
  // and the background are as they were.
  int inside = 0, insideChanged = 0, outside = 0, outsideChanged = 0;
  const int margin = int(0.1 * w), inner = int(0.06 * w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool d = differs(before, peeled, x, y);
      if (x > lo + inner && x < hi - inner && y > lo + inner && y < hi - inner) {
        ++inside;
        insideChanged += d;
      } else if (x < lo - margin || x > hi + margin || y < lo - margin || y > hi + margin) {
        ++outside;
        outsideChanged += d;
      }
    }
  EXPECT_GT(insideChanged, inside / 2) << insideChanged << " of " << inside;
  EXPECT_LT(outsideChanged, outside / 1000 + 1) << outsideChanged << " of " << outside;

  // The depth field's own text sets the slider, without a scroll event.
  control<wxTextCtrl>(ID_TEXT_DEPTH)->SetValue("7");
  gui::pump(20);
  EXPECT_EQ(control<wxSlider>(ID_SLIDER_DEPTH)->GetValue(), 7);
  EXPECT_FLOAT_EQ(Interactions::floatParams.depthSlicing, 2.0f * 20.0f * in->getDisplaceOffset());
  control<wxTextCtrl>(ID_TEXT_DEPTH)->SetValue("mm");
  gui::pump(20);
  EXPECT_EQ(control<wxSlider>(ID_SLIDER_DEPTH)->GetValue(), 0);

  click(ID_BUTTON_CURV_RESET);
  EXPECT_EQ(pageState(), "100000") << "ready to paint again";
  EXPECT_EQ(control<wxSlider>(ID_SLIDER_DEPTH)->GetValue(), 0);
  EXPECT_EQ(control<wxTextCtrl>(ID_TEXT_DEPTH)->GetValue(), "0");
  EXPECT_FLOAT_EQ(Interactions::floatParams.depthSlicing, 0.0f);
  EXPECT_EQ(in->getMesh()->vertexCount(), 0u);
  EXPECT_EQ(channelCount(1, 0, false), 0);
  const Picture restored = read3D();
  int restoredChanged = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) restoredChanged += differs(before, restored, x, y);
  EXPECT_EQ(restoredChanged, 0);
}

// A head of 1 x 1.5 x 1 mm voxels: a box around a 4-voxel scalp (dimmer)
// over a brain (brighter), imported from a DICOM series.
class AnisotropicCropTest : public CurvilinearTest {
 protected:
  void SetUp() override {
    CurvilinearTest::SetUp();
    // Anatomical k (1.5 mm) becomes the imported volume's y axis.
    dicomfixture::Anatomy head = dicomfixture::makeBox(48, 48, 40, 1.0, 1.0, 1.5, 200);
    for (int k = 4; k < 36; ++k)
      for (int j = 4; j < 44; ++j)
        for (int i = 4; i < 44; ++i) head.at(i, j, k) = 1000;
    for (int k = 8; k < 32; ++k)
      for (int j = 8; j < 40; ++j)
        for (int i = 8; i < 40; ++i) head.at(i, j, k) = 3000;
    dicomfixture::Layout layout;
    layout.rowAxis = dicomfixture::AXIS_X;
    layout.columnAxis = dicomfixture::AXIS_Y;
    layout.bitsStored = 12;
    const std::string dir = testpaths::scratchDir("curvilinear_anisotropic") + "/series";
    std::string error;
    ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir, &error)) << error;
    ASSERT_TRUE(importSeries(dir));
    ASSERT_FLOAT_EQ(main->getVolumeData()->dy, 1.5f);
    ASSERT_FLOAT_EQ(main->getVolumeData()->dx, 1.0f);
    ASSERT_FLOAT_EQ(main->getVolumeData()->dz, 1.0f);
  }
  void brush(int mm) {
    wxSlider* slider = control<wxSlider>(ID_SLIDER_BRUSH);
    slider->SetValue(mm);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, ID_SLIDER_BRUSH, mm);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
  // "Paint", the outline of the square [lo, hi] dragged with P held, release.
  void paintSquare(int lo, int hi) {
    click(ID_BUTTON_PAINT);
    key(wxEVT_KEY_DOWN, 'P');
    mouse(wxEVT_LEFT_DOWN, lo, lo, true);
    gui::pump(50);
    const int corners[5][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}};
    for (int c = 0; c < 4; ++c)
      for (int s = 0; s <= 20; ++s)
        mouse(wxEVT_MOTION, corners[c][0] + (corners[c + 1][0] - corners[c][0]) * s / 20,
              corners[c][1] + (corners[c + 1][1] - corners[c][1]) * s / 20, true);
    mouse(wxEVT_LEFT_UP, lo, lo, false);
    key(wxEVT_KEY_UP, 'P');
    gui::pump(60);
  }
};

// The crop peels on a volume whose rows are thicker than the eraser's 1 mm
// brush, and its layers are the same whatever that brush is.
TEST_F(AnisotropicCropTest, CropPeelsWithItsOwnFootprintWhateverTheEraserBrush) {
  Interactions* in = main->getInteractions();
  ControlVolume* cv = in->getControlVolume();
  ASSERT_EQ(control<wxSlider>(ID_SLIDER_BRUSH)->GetValue(), 1);
  const Picture before = read3D();
  const int w = before.width;
  const int lo = int(0.35 * w), hi = int(0.65 * w);
  int64_t layered[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "default 1 mm brush" : "8 mm brush");
    if (pass == 1) {
      click(ID_BUTTON_CURV_RESET);
      brush(8);
      read3D();
    }
    const unsigned char eraserBrush = cv->getBrushSize();
    paintSquare(lo, hi);
    ASSERT_GT(in->getMesh()->vertexCount(), 10u);
    EXPECT_EQ(cv->getBrushSize(), eraserBrush) << "painting changed the eraser's brush";
    click(ID_BUTTON_CROP);
    EXPECT_EQ(pageState(), "010111") << "cropped";
    layered[pass] = channelCount(1, 0, false);
    EXPECT_GT(layered[pass], 2000);
  }
  EXPECT_EQ(layered[0], layered[1]);

  // Past the scalp: inside the painted square most pixels change.
  const float offset = in->getDisplaceOffset();
  const int v = int(std::ceil(0.29f / (2.0f * offset)));
  scrollDepth(wxEVT_SCROLL_CHANGED, v);
  const Picture peeled = read3D();
  gui::screenshot(main, "curvilinear_anisotropic_peeled");
  int inside = 0, changed = 0;
  const int inner = int(0.05 * w);
  for (int y = lo + inner; y < hi - inner; ++y)
    for (int x = lo + inner; x < hi - inner; ++x) {
      ++inside;
      changed += differs(before, peeled, x, y);
    }
  EXPECT_GT(changed, inside * 3 / 4) << changed << " of " << inside;
}

// A region whose surface mesh is too small to peel: the user is told, and
// the page is ready to paint again.
TEST_F(AnisotropicCropTest, ARegionTooSmallToPeelSaysSoAndIsReadyToPaintAgain) {
  gui::PromptScope scope;
  Interactions* in = main->getInteractions();
  const Picture before = read3D();
  const int c = before.width / 2;
  paintSquare(c - 6, c + 6);
  ASSERT_LE(in->getMesh()->vertexCount(), 10u);
  ASSERT_GT(in->getMesh()->vertexCount(), 0u);
  ASSERT_GT(channelCount(0, TAG_PAINTED, true), 0);
  scope.prompts().messages.clear();
  click(ID_BUTTON_CROP);
  ASSERT_EQ(scope.prompts().messages.size(), 1u);
  EXPECT_EQ(scope.prompts().messages[0].caption, "Cropping processing");
  EXPECT_TRUE(scope.prompts().messages[0].text.Contains("too small to peel"))
      << scope.prompts().messages[0].text.utf8_string();
  EXPECT_EQ(pageState(), "100000") << "ready to paint";
  EXPECT_FALSE(main->getGaugeDialog()->IsShown());
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_TRANSFORMATION);
  EXPECT_EQ(in->getMesh()->vertexCount(), 0u);
  EXPECT_EQ(channelCount(0, TAG_PAINTED, true), 0);
  EXPECT_EQ(channelCount(1, 0, false), 0);
  EXPECT_FLOAT_EQ(Interactions::floatParams.depthSlicing, 0.0f);
  // Painting again works as after "Reset".
  paintSquare(int(0.35 * before.width), int(0.65 * before.width));
  EXPECT_GT(in->getMesh()->vertexCount(), 10u);
  EXPECT_EQ(pageState(), "011000");
}

}  // namespace
