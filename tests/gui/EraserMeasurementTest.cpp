// The eraser, the noise threshold and the measurements on an imported volume,
// driven through the main window's controls and mouse and key events on the
// 3D view, and checked in the pixels of the 3D view, the tag volume, the tree
// and the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/grid.h>
#include <wx/slider.h>
#include <wx/treectrl.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "gui/WxViewBindings.h"
#include "interaction/InteractionEvents.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"

namespace {

using ref::Picture;

// Passes the uploads on to the canvas and counts them.
struct CountingUploader : ControlVolumeUploader {
  explicit CountingUploader(ControlVolumeUploader* next) : next(next) {}
  bool uploadControlVolume(const _DCMDataStruct& data, unsigned int texture) override {
    ++uploads;
    return next->uploadControlVolume(data, texture);
  }
  ControlVolumeUploader* next;
  int uploads = 0;
};

class EraserMeasurementTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    const std::string dir = gui::writeBoxPhantom("eraser_measurement_phantom");
    ASSERT_FALSE(dir.empty());
    openWindows();
    ASSERT_TRUE(importSeries(dir));
    ASSERT_NE(view3D(), nullptr);
    ASSERT_NE(controlVolume(), nullptr);
  }

  wxGLVolumeRender* view3D() { return main->getCanvas(VOLUME3D); }
  ControlVolume* controlVolume() { return main->getInteractions()->getControlVolume(); }
  const _DCMDataStruct& record() { return *main->getVolumeData(); }
  template <typename T>
  T* control(int id) {
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, main));
  }

  // A click of a button or check box of the main window.
  void command(int id, wxEventType type = wxEVT_BUTTON) {
    wxWindow* w = wxWindow::FindWindowById(id, main);
    ASSERT_NE(w, nullptr) << id;
    wxCommandEvent ev(type, id);
    ev.SetEventObject(w);
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) ev.SetInt(box->GetValue());
    w->GetEventHandler()->ProcessEvent(ev);
  }
  // A slider moved to `position` and released.
  void slide(int id, int position) {
    auto* slider = control<wxSlider>(id);
    ASSERT_NE(slider, nullptr) << id;
    slider->SetValue(position);
    wxScrollEvent ev(wxEVT_SCROLL_CHANGED, id, position);
    ev.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(ev);
  }
  void key(wxEventType type, int code) {
    wxKeyEvent ev(type);
    ev.m_keyCode = code;
    ev.SetEventObject(view3D());
    view3D()->GetEventHandler()->ProcessEvent(ev);
  }
  void mouse(wxEventType type, wxPoint p, bool leftDown) {
    wxMouseEvent ev(type);
    ev.SetPosition(p);
    ev.SetLeftDown(leftDown);
    ev.SetEventObject(view3D());
    view3D()->GetEventHandler()->ProcessEvent(ev);
  }
  // Press, optional drag to `to`, release, with `keyCode` held throughout.
  void stroke(int keyCode, wxPoint from, wxPoint to, const std::function<void()>& whileHeld = nullptr) {
    key(wxEVT_KEY_DOWN, keyCode);
    mouse(wxEVT_LEFT_DOWN, from, true);
    if (to != from) mouse(wxEVT_MOTION, to, true);
    if (whileHeld) whileHeld();
    mouse(wxEVT_LEFT_UP, to, false);
    key(wxEVT_KEY_UP, keyCode);
  }
  Picture read(int kind = VOLUME3D) {
    SCOPED_TRACE(kind);
    return gui::draw(main->getCanvas(kind));
  }
  int countTag(uint8_t value) {
    int n = 0;
    for (size_t i = 0; i < record().controlVolume.size(); i += 4) n += record().controlVolume[i] == value;
    return n;
  }
};

TEST_F(EraserMeasurementTest, ErasingWithEHidesVoxelsAndResetBringsThemBackExactly) {
  Interactions* in = main->getInteractions();
  auto* enable = control<wxCheckBox>(ID_CHECK_ENABLE_ERASER);
  ASSERT_FALSE(enable->GetValue());
  // The Eraser button toggles the check box and the mode; the box acts alone.
  command(ID_BUTTON_ERASER);
  EXPECT_TRUE(enable->GetValue());
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_ERASING);
  command(ID_BUTTON_ERASER);
  EXPECT_FALSE(enable->GetValue());
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_TRANSFORMATION);
  enable->SetValue(true);
  command(ID_CHECK_ENABLE_ERASER, wxEVT_CHECKBOX);
  ASSERT_EQ(in->getInteractionMode(), INTERACTION_ERASING);
  // A brush of 6 mm: a block of 6 voxels.
  slide(ID_SLIDER_BRUSH, 6);
  EXPECT_EQ(control<wxTextCtrl>(ID_TEXT_BRUSH)->GetValue(), "6");
  EXPECT_EQ(controlVolume()->getBrushSize(), 6);

  const Picture before = read();
  const wxPoint centre(before.width / 2, before.height / 2), next(centre.x + 6, centre.y);
  ASSERT_TRUE(before.foregroundAtWindow(centre.x, centre.y));
  Picture during;
  stroke(KEY_CODE_E, centre, next, [&] {
    // Each drag step already hides the stroke.
    EXPECT_GT(countTag(TAG_ERASING), 0);
    EXPECT_EQ(countTag(TAG_ERASED), 0);
    during = read();
  });
  EXPECT_EQ(countTag(TAG_ERASING), 0);  // committed on release
  const int erased = countTag(TAG_ERASED);
  EXPECT_GE(erased, 6 * 6 * 3);  // at least half a block at the surface
  const Picture after = read();
  EXPECT_NE(std::vector<uint8_t>(before.atWindow(centre.x, centre.y), before.atWindow(centre.x, centre.y) + 3),
            std::vector<uint8_t>(after.atWindow(centre.x, centre.y), after.atWindow(centre.x, centre.y) + 3))
      << "the erased voxels still show";
  EXPECT_EQ(during.rgba, after.rgba);  // the release changes the tag, not the picture
  gui::screenshot(main, "eraser_erased");

  // "Reset" clears the erased tags with one upload, and the picture is the first one.
  CountingUploader counter(view3D());
  controlVolume()->setUploader(&counter);
  command(ID_BUTTON_ERASER_RESET);
  controlVolume()->setUploader(view3D());
  EXPECT_EQ(counter.uploads, 1);
  EXPECT_EQ(countTag(TAG_ERASED), 0);
  const Picture reset = read();
  EXPECT_EQ(reset.rgba, before.rgba);

  // Without E neither a click nor a drag erases (the drag turns the view);
  // a click with E erases one block.
  const LargeBytes tags = record().controlVolume;
  stroke(0, centre, centre);
  stroke(0, centre, next);
  EXPECT_TRUE(record().controlVolume == tags);
  main->getInteractions()->resetTransformations();
  read();  // the view as reset hands back what the pick reads
  stroke(KEY_CODE_E, centre, centre);
  const int clickOnly = countTag(TAG_ERASED);
  EXPECT_GT(clickOnly, 0);
  EXPECT_LT(clickOnly, erased);
}

TEST_F(EraserMeasurementTest, NoiseSliderHidesTheVoxelsBelowItsValue) {
  // The enhanced values: the box's 0, the shell's and the cube's, over the
  // whole 16-bit range while the slider runs over the 12 stored bits.
  const std::vector<int> values = gui::distinctValues(record());
  ASSERT_EQ(values.size(), 3u);
  const int shell = values[1], cube = values[2];
  auto* slider = control<wxSlider>(ID_SLIDER_NOISE);
  ASSERT_EQ(slider->GetMax(), 4095);
  const Picture before = read();
  const int w = before.width, h = before.height;
  int edge = 0;  // the outermost shown pixel of the middle row: the shell's edge
  while (edge < w / 2 && !before.foregroundAtWindow(edge, h / 2)) ++edge;
  ASSERT_LT(edge, w / 2);
  // A pixel whose ray crosses the shell's side but not the cube.
  const wxPoint inShell(edge + (w / 2 - edge) / 5, h / 2);

  // A position whose fraction of the range lies between the shell's and the cube's.
  const int between = static_cast<int>(std::lround((shell + cube) / 2.0 / 65535.0 * 4095.0));
  slide(ID_SLIDER_NOISE, between);
  EXPECT_EQ(control<wxTextCtrl>(ID_TEXT_NOISE)->GetValue(), wxString::Format("%i", between));
  EXPECT_FLOAT_EQ(Interactions::floatParams.noiseThreshold, static_cast<float>(between / 4095.0));
  const Picture hidden = read();
  EXPECT_FALSE(hidden.foregroundAtWindow(inShell.x, inShell.y)) << "the shell still shows";
  EXPECT_FALSE(hidden.foregroundAtWindow(edge + 1, h / 2));
  EXPECT_TRUE(hidden.foregroundAtWindow(w / 2, h / 2)) << "the cube is gone";
  EXPECT_LT(hidden.foreground(), before.foreground());
  EXPECT_GT(hidden.foreground(), 0);

  // Just below the shell's fraction the shell shows again; at the top end
  // only the largest value is left.
  slide(ID_SLIDER_NOISE, static_cast<int>(shell / 65535.0 * 4095.0) - 1);
  EXPECT_TRUE(read().foregroundAtWindow(inShell.x, inShell.y)) << "the shell is hidden";
  slide(ID_SLIDER_NOISE, 4095);
  EXPECT_FLOAT_EQ(Interactions::floatParams.noiseThreshold, 1.0f);
  const Picture top = read();
  EXPECT_FALSE(top.foregroundAtWindow(inShell.x, inShell.y));
  EXPECT_TRUE(top.foregroundAtWindow(w / 2, h / 2));
  EXPECT_LE(top.foreground(), hidden.foreground());
  slide(ID_SLIDER_NOISE, 0);
  EXPECT_EQ(Interactions::floatParams.noiseThreshold, 0.0f);
  EXPECT_EQ(read().rgba, before.rgba);
}

TEST_F(EraserMeasurementTest, PointsPlacedWithMAreMeasuredMarkedAndNamedInTheTable) {
  Interactions* in = main->getInteractions();
  wxGrid* grid = main->getMeasurementsDialog()->grid;
  auto* tree = control<wxTreeCtrl>(ID_TREE_MEASUREMENTS);
  ASSERT_NE(tree, nullptr);
  slide(ID_SLIDER_BRUSH, 3);  // marks of 3 voxels

  const Picture before = read();
  const wxPoint a(before.width / 2 - before.width / 10, before.height / 2);
  const wxPoint b(before.width / 2 + before.width / 10, before.height / 2 + before.height / 12);
  ASSERT_TRUE(before.foregroundAtWindow(a.x, a.y));
  ASSERT_TRUE(before.foregroundAtWindow(b.x, b.y));

  command(ID_BUTTON_NEW_POR);
  EXPECT_EQ(in->getInteractionMode(), INTERACTION_MEASUREMENT);
  stroke(KEY_CODE_M, a, a);
  command(ID_BUTTON_NEW_POI);
  stroke(KEY_CODE_M, b, b);

  ASSERT_EQ(controlVolume()->getPORList().size(), 1u);
  ASSERT_EQ(controlVolume()->getPOIList().size(), 1u);
  const Point3D por = controlVolume()->getPORList()[0].point, poi = controlVolume()->getPOIList()[0].point;
  ASSERT_FALSE(ControlVolume::isUnset(por));
  ASSERT_FALSE(ControlVolume::isUnset(poi));
  for (float c : {por.x, por.y, por.z, poi.x, poi.y, poi.z}) {
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 1.0f);
  }
  // The distance in millimetres, computed here from the stored points.
  const _DCMDataStruct& d = record();
  const double mm =
      std::sqrt(std::pow((por.x - poi.x) * d.width * d.dx, 2) + std::pow((por.y - poi.y) * d.height * d.dy, 2) +
                std::pow((por.z - poi.z) * d.depth * d.dz, 2));
  EXPECT_GT(mm, 2.0);
  ASSERT_EQ(grid->GetNumberRows(), 1);
  ASSERT_EQ(grid->GetNumberCols(), 1);
  double cell = 0.0;
  ASSERT_TRUE(grid->GetCellValue(0, 0).ToCDouble(&cell)) << grid->GetCellValue(0, 0);
  EXPECT_NEAR(cell, mm, 1e-4);
  EXPECT_EQ(grid->GetCellValue(0, 0).AfterFirst('.').length(), 6u);  // "%f"
  EXPECT_EQ(grid->GetColLabelValue(0), "Click the 3D reference point");
  EXPECT_EQ(grid->GetRowLabelValue(0), "Click the 3D interest point");

  // The marks: green at the point of reference, magenta at the point of interest.
  const Picture marked = read();
  const uint8_t* green = marked.atWindow(a.x, a.y);
  const uint8_t* magenta = marked.atWindow(b.x, b.y);
  EXPECT_GT(green[1], green[0] + 100);
  EXPECT_GT(green[1], green[2] + 100);
  EXPECT_GT(magenta[0], magenta[1] + 100);
  EXPECT_GT(magenta[2], magenta[1] + 100);

  // "View Measurements" twice: one dialog.
  command(ID_BUTTON_VIEW_MEASUREMENTS);
  command(ID_BUTTON_VIEW_MEASUREMENTS);
  gui::pump(100);
  int dialogs = 0;
  for (wxWindow* w : wxTopLevelWindows)
    if (dynamic_cast<DialogMeasurements*>(w) && w->IsShown()) ++dialogs;
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(main->getMeasurementsDialog()->IsShown());

  // Renaming in the tree relabels the table at once; blank names and
  // cancelled edits change nothing.
  const wxTreeItemId porItem = WxTree_itemId(controlVolume()->getPORList()[0].treeId);
  const wxTreeItemId poiItem = WxTree_itemId(controlVolume()->getPOIList()[0].treeId);
  auto rename = [&](const wxTreeItemId& item, const wxString& text, bool cancel) {
    ASSERT_NE(tree->EditLabel(item), nullptr);
    ASSERT_NE(tree->GetEditControl(), nullptr);
    tree->GetEditControl()->SetValue(text);
    tree->EndEditLabel(item, cancel);
    gui::pump(50);
  };
  rename(porItem, "nasion", false);
  EXPECT_EQ(tree->GetItemText(porItem), "nasion");
  EXPECT_EQ(grid->GetColLabelValue(0), "nasion");
  rename(poiItem, "lesion", false);
  EXPECT_EQ(grid->GetRowLabelValue(0), "lesion");
  rename(poiItem, "   ", false);
  EXPECT_EQ(tree->GetItemText(poiItem), "lesion");
  EXPECT_EQ(grid->GetRowLabelValue(0), "lesion");
  rename(porItem, "inion", true);
  EXPECT_EQ(tree->GetItemText(porItem), "nasion");
  EXPECT_EQ(grid->GetColLabelValue(0), "nasion");
  EXPECT_NEAR(std::stod(grid->GetCellValue(0, 0).ToStdString()), mm, 1e-4);

  // A picture of the window with the measurement page and the table (moved
  // over the lower slice views) showing.
  if (auto* book = dynamic_cast<wxBookCtrlBase*>(tree->GetParent()->GetParent()))
    book->SetSelection(static_cast<size_t>(book->FindPage(tree->GetParent())));
  const wxPoint origin = main->GetScreenPosition();
  main->getMeasurementsDialog()->SetSize(origin.x + 745, origin.y + 470, 340, 150);
  main->getMeasurementsDialog()->Raise();
  gui::screenshot(main, "measurements_placed");
}

// The same tools on a volume of 2 x 1.5 x 2 mm voxels with the default 1 mm
// brush: the brush covers the voxel under it, so erasing and marks work.
class CoarseVoxelTest : public EraserMeasurementTest {
 protected:
  void SetUp() override {
    dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 2.0, 2.0, 1.5, 200);
    for (int k = 3; k < 13; ++k)
      for (int j = 3; j < 17; ++j)
        for (int i = 3; i < 21; ++i) head.at(i, j, k) = 3000;
    dicomfixture::Layout layout;
    layout.rowAxis = dicomfixture::AXIS_X;
    layout.columnAxis = dicomfixture::AXIS_Y;
    layout.bitsStored = 12;
    const std::string dir = testpaths::scratchDir("coarse_voxel_phantom") + "/series";
    ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir));
    openWindows();
    ASSERT_TRUE(importSeries(dir));
    ASSERT_NE(controlVolume(), nullptr);
  }
};

TEST_F(CoarseVoxelTest, BrushSmallerThanAVoxelErasesAndMarksTheVoxelUnderIt) {
  ASSERT_EQ(controlVolume()->getBrushSize(), 1);
  ASSERT_GT(record().dx, 1.0f);
  ASSERT_GT(record().dy, 1.0f);
  ASSERT_GT(record().dz, 1.0f);
  const Picture before = read();
  const wxPoint centre(before.width / 2, before.height / 2), next(centre.x + 20, centre.y);
  ASSERT_TRUE(before.foregroundAtWindow(centre.x, centre.y));
  command(ID_BUTTON_ERASER);
  stroke(KEY_CODE_E, centre, centre);
  EXPECT_GT(countTag(TAG_ERASED), 0) << "a click with E erased nothing";
  command(ID_BUTTON_ERASER_RESET);
  EXPECT_EQ(countTag(TAG_ERASED), 0);

  // A point of reference placed with M shows as a green mark.
  command(ID_BUTTON_NEW_POR);
  stroke(KEY_CODE_M, next, next);
  EXPECT_GT(countTag(TAG_POR), 0);
  // The mark fills the voxel under the pick: green pixels around it (the
  // pick may lie on the voxel's border).
  const Picture marked = read();
  int green = 0;
  for (int y = next.y - 4; y <= next.y + 4; ++y)
    for (int x = next.x - 4; x <= next.x + 4; ++x) {
      const uint8_t* c = marked.atWindow(x, y);
      green += c[1] > c[0] + 100 && c[1] > c[2] + 100;
    }
  EXPECT_GT(green, 10);
  gui::screenshot(main, "coarse_voxels_marked");
}

}  // namespace
