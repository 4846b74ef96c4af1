// The transfer-function editor inside the real program: opened from the main
// window's button and menu item, edited with the mouse on its canvas, and
// followed by the 3D view and the slice views of the imported volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <wx/menu.h>

#include "GuiHarness.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

using ref::Picture;

class TFPipelineTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    const std::string dir = gui::writeBoxPhantom("tf_pipeline_phantom");
    ASSERT_FALSE(dir.empty());
    openWindows();
    ASSERT_TRUE(importSeries(dir));
    ASSERT_NE(tf->getCanvas(), nullptr);
    // The shell's and the cube's values after the enhancement (the box's is 0).
    const std::vector<int> values = gui::distinctValues(*main->getVolumeData());
    ASSERT_EQ(values.size(), 3u);
    shellValue = values[1];
    cubeValue = values[2];
  }

  void command(wxWindow* control, wxEventType type) {
    wxCommandEvent ev(type, control->GetId());
    ev.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(ev);
  }
  // The menu item whose text is `label`, searched through the menu bar.
  int menuItemId(const wxString& label) {
    wxMenuBar* bar = main->GetMenuBar();
    for (size_t m = 0; bar && m < bar->GetMenuCount(); ++m)
      for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
        if (item->GetItemLabelText() == label) return item->GetId();
    return wxID_NONE;
  }
  Picture read(int kind) {
    SCOPED_TRACE(kind);
    return gui::draw(main->getCanvas(kind));
  }

  Transfer1D* canvas() { return tf->getCanvas(); }
  TransferFunctionModel& model() { return canvas()->model(); }
  void mouse(wxEventType type, TFPoint p, bool leftDown = false) {
    const wxSize size = canvas()->GetClientSize();
    int mx = 0, my = 0;
    TransferFunction_workspaceToWindow(model().workspace(), size.x, size.y, p, &mx, &my);
    wxMouseEvent ev(type);
    ev.SetPosition(wxPoint(mx, my));
    ev.SetLeftDown(leftDown);
    ev.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(ev);
  }
  // Inserts a node of the radio box's `channel` at value x and pulls it to 0:
  // the channel is 0 from the first node up to x.
  void zeroChannelUpTo(int channel, int x) {
    tf->radioBoxChannels->SetSelection(channel);
    command(tf->radioBoxChannels, wxEVT_RADIOBOX);
    ASSERT_EQ(model().getColorComponent(), channel);
    const int height = model().workspace().height;
    mouse(wxEVT_LEFT_DCLICK, {x, height / 2});
    const ControlPointList& list = *model().getList(false, channel);
    ASSERT_EQ(list.size(), 3u);
    const TFPoint inner = std::next(list.begin())->position;
    mouse(wxEVT_LEFT_DOWN, inner, true);
    mouse(wxEVT_MOTION, {inner.x, -height}, true);
    mouse(wxEVT_LEFT_UP, {inner.x, -height});
    ASSERT_EQ(std::next(list.begin())->position.y, 0);
    // The repaint computes the table and hands it to the renderer.
    const int before = canvas()->renderCount();
    tf->RefreshCanvasTF();
    for (int i = 0; i < 40 && canvas()->renderCount() == before; ++i) gui::pump(25);
    ASSERT_GT(canvas()->renderCount(), before) << "the editor did not repaint";
  }
  const std::array<uint8_t, 4>& tableEntry(int value) {
    const TFWorkspace& ws = model().workspace();
    const int k = static_cast<int>(static_cast<float>(value) / ws.maxValue * (ws.entries - 1) + 0.5f);
    return model().getTableA()[static_cast<size_t>(k)];
  }

  int shellValue = 0, cubeValue = 0;
};

TEST_F(TFPipelineTest, ButtonAndMenuItemShowTheEditorAndRaiseIt) {
  EXPECT_FALSE(tf->IsShown());  // hidden after the import
  command(wxWindow::FindWindowById(ID_BUTTON_TF, main), wxEVT_BUTTON);
  gui::pump(100);
  EXPECT_TRUE(tf->IsShown());
  EXPECT_GT(gui::stackingPosition(tf), gui::stackingPosition(main));

  // Already shown but under the main window: each command brings it up.
  const int menuId = menuItemId("Transfer Function Editor");
  ASSERT_NE(menuId, wxID_NONE);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "button" : "menu item");
    main->Raise();
    gui::pump(100);
    ASSERT_LT(gui::stackingPosition(tf), gui::stackingPosition(main)) << "the editor is not below the main window";
    if (round == 0) {
      command(wxWindow::FindWindowById(ID_BUTTON_TF, main), wxEVT_BUTTON);
    } else {
      wxCommandEvent ev(wxEVT_MENU, menuId);
      ev.SetEventObject(main);
      main->GetEventHandler()->ProcessEvent(ev);
    }
    gui::pump(100);
    EXPECT_TRUE(tf->IsShown());
    EXPECT_GT(gui::stackingPosition(tf), gui::stackingPosition(main));
  }

  // From hidden, the menu item shows it again.
  tf->Close();
  gui::pump(50);
  ASSERT_FALSE(tf->IsShown());
  wxCommandEvent ev(wxEVT_MENU, menuId);
  main->GetEventHandler()->ProcessEvent(ev);
  gui::pump(100);
  EXPECT_TRUE(tf->IsShown());
  EXPECT_GT(gui::stackingPosition(tf), gui::stackingPosition(main));
}

TEST_F(TFPipelineTest, ViewsFollowTheCurvesEditedOnTheCanvas) {
  command(wxWindow::FindWindowById(ID_BUTTON_TF, main), wxEVT_BUTTON);
  gui::pump(200);
  const int between = (shellValue + cubeValue) / 2;

  // 3D view: alpha pulled to 0 up to a value between the shell's and the
  // cube's hides the shell; the cube inside stays.
  const Picture before3D = read(VOLUME3D);
  const int w = before3D.width, h = before3D.height;
  ASSERT_GT(w, 50);
  ASSERT_TRUE(before3D.foregroundAt(w / 2, h / 2));
  // The outermost shown pixel on the middle row is the shell's edge.
  int edge = 0;
  while (edge < w / 2 && !before3D.foregroundAt(edge, h / 2)) ++edge;
  ASSERT_LT(edge, w / 2);
  zeroChannelUpTo(TF_ALPHA, between);
  EXPECT_EQ(tableEntry(shellValue)[3], 0);
  EXPECT_GT(tableEntry(cubeValue)[3], 200);
  const Picture after3D = read(VOLUME3D);
  EXPECT_FALSE(after3D.foregroundAt(edge + 1, h / 2)) << "the shell still shows";
  EXPECT_TRUE(after3D.foregroundAt(w / 2, h / 2)) << "the cube is gone";
  EXPECT_LT(after3D.foreground(), before3D.foreground());
  EXPECT_GT(after3D.foreground(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (after3D.foregroundAt(x, y)) {
        ASSERT_TRUE(before3D.foregroundAt(x, y)) << x << "," << y;
      }

  // Slice view: each pixel shows the colour the table gives its voxel (a
  // slice shows its voxels opaque, so alpha leaves it alone): intensity
  // pulled to 0 over the same range turns the shell black, the cube keeps
  // its colour.
  const Picture beforeSlice = read(AXIAL);
  const int sw = beforeSlice.width, sh = beforeSlice.height;
  const std::array<uint8_t, 4> shellBefore = tableEntry(shellValue);
  auto shows = [](const uint8_t* pixel, const std::array<uint8_t, 4>& entry) {
    return std::abs(pixel[0] - entry[0]) <= 2 && std::abs(pixel[1] - entry[1]) <= 2 &&
           std::abs(pixel[2] - entry[2]) <= 2;
  };
  int shellX = 0;  // a few pixels into the shell from its left edge
  while (shellX < sw / 2 && !shows(beforeSlice.at(shellX, sh / 2), shellBefore)) ++shellX;
  shellX += 3;
  ASSERT_LT(shellX, sw / 2);
  ASSERT_TRUE(shows(beforeSlice.at(shellX, sh / 2), shellBefore));
  ASSERT_GT(shellBefore[0], 100);
  zeroChannelUpTo(TF_INTENSITY, between);
  const std::array<uint8_t, 4> shell = tableEntry(shellValue), cube = tableEntry(cubeValue);
  EXPECT_EQ(shell[0], 0);
  EXPECT_GT(cube[0], 200);
  const Picture afterSlice = read(AXIAL);
  EXPECT_TRUE(shows(afterSlice.at(shellX, sh / 2), shell)) << int(afterSlice.at(shellX, sh / 2)[0]);
  EXPECT_TRUE(shows(afterSlice.at(sw / 2, sh / 2), cube)) << int(afterSlice.at(sw / 2, sh / 2)[0]);
  gui::screenshot(main, "tf_pipeline_edited");
}

}  // namespace
