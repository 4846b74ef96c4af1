// Controls keep their promises: the shortcuts the tooltips name work, the
// buttons a project needs are enabled after opening one, disabled tool
// buttons look disabled, and a drawn plane shows from both sides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "gui/MainWindows.h"
#include "interaction/Interactions.h"
#include "project/ProjectFiles.h"

namespace {

// Fixture whose tests drive the main window opened by openWindows; byId and ctrlKey look up and
// work its controls by id.
class ControlsTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }
  // Searches only the main window and its children; yields null when no window has the id.
  wxWindow* byId(int id) { return wxWindow::FindWindowById(id, main); }
  // Presses a key with Ctrl held, with the main window active.
  void ctrlKey(char key) {
    // Raising and focusing the main window first makes the simulated keystroke land there rather
    // than in whatever window holds focus.
    main->Raise();
    main->SetFocus();
    gui::pump(100);
    wxUIActionSimulator sim;
    sim.Char(key, wxMOD_CONTROL);
    // The longer pump lets the shortcut's command run and record its file request before the scope
    // is read.
    gui::pump(300);
  }
};

TEST_F(ControlsTest, CtrlOOpensAndCtrlSSaves) {
  {
    // Each scope is closed at its brace, so the Ctrl+S check below counts only its own request.
    gui::PromptScope scope;
    ctrlKey('o');
    ASSERT_EQ(scope.prompts().fileRequests.size(), 1u);
    EXPECT_EQ(scope.prompts().fileRequests[0], "Open Nyra data (*.dat files)");
  }
  // The save shortcut is checked only after a volume is imported, since saving needs one.
  const std::string phantom = gui::writeBoxPhantom("controls_phantom");
  ASSERT_TRUE(importSeries(phantom));
  {
    gui::PromptScope scope;
    ctrlKey('s');
    ASSERT_EQ(scope.prompts().fileRequests.size(), 1u);
    EXPECT_EQ(scope.prompts().fileRequests[0], "Save Volume RAW data to directory (*.raw, *.ctr, *.grd *.tf)");
  }
}

TEST_F(ControlsTest, OpenedProjectEnablesThePresetSidesAndDisabledButtonsLookDisabled) {
  const int sides[6] = {ID_BUTTON_FRONT, ID_BUTTON_BACK,   ID_BUTTON_RIGHT,
                        ID_BUTTON_LEFT,  ID_BUTTON_BOTTOM, ID_BUTTON_TOP};
  // Before any volume: every button that needs one is disabled and shows a
  // different picture than when enabled.
  for (int id : {ID_BUTTON_ZOOM_IN, ID_BUTTON_ZOOM_OUT, ID_BUTTON_ERASER, ID_BUTTON_BOX, ID_BUTTON_TF,
                 ID_BUTTON_QUERY_TOOLS, ID_BUTTON_FRONT, ID_BUTTON_TOP, ID_BUTTON_SAVE}) {
    // The cast is null when the id is missing or is not a bitmap button, and the assertion stops
    // that iteration.
    auto* button = dynamic_cast<wxBitmapButton*>(byId(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_FALSE(button->IsThisEnabled()) << id;
    const wxImage normal = button->GetBitmapLabel().ConvertToImage();
    const wxImage disabled = button->GetBitmapDisabled().ConvertToImage();
    ASSERT_TRUE(disabled.IsOk()) << id;
    // Equal sizes are checked first so memcmp reads the same number of bytes from both: for a 24 x
    // 24 image, 24 * 24 * 3 = 1728 RGB bytes.
    ASSERT_EQ(normal.GetSize(), disabled.GetSize()) << id;
    EXPECT_NE(0, std::memcmp(normal.GetData(), disabled.GetData(), size_t(normal.GetWidth()) * normal.GetHeight() * 3))
        << id;
  }

  const std::string phantom = gui::writeBoxPhantom("controls_project");
  ASSERT_TRUE(importSeries(phantom));
  const std::string base = testpaths::scratchDir("controls_saved") + "/phantom";
  std::string error;
  // The project is written under base, and its .dat file is then opened through the same command
  // the menu uses.
  ASSERT_TRUE(Project_write(base, *main->getVolumeData(), 0, &error)) << error;
  {
    gui::PromptScope scope;
    ASSERT_TRUE(main->openProjectCommand(base + ".dat", testpaths::outputDir()));
  }
  gui::pump(100);
  for (int id : sides) EXPECT_TRUE(byId(id)->IsThisEnabled()) << id;
}

TEST_F(ControlsTest, DrawShowsThePlaneFromBothSidesAndFlipIsClearedByANewVolume) {
  const std::string phantom = gui::writeBoxPhantom("controls_draw");
  ASSERT_TRUE(importSeries(phantom));
  auto* draw = dynamic_cast<wxCheckBox*>(byId(ID_CHECK_DRAW_AXIAL));
  ASSERT_NE(draw, nullptr);
  // The box is set on and then off; SetValue raises no event, so the checkbox event is built and
  // processed by hand, and both plane sides must follow each state.
  for (bool on : {true, false}) {
    draw->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, ID_CHECK_DRAW_AXIAL);
    e.SetInt(on);
    e.SetEventObject(draw);
    draw->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(Interactions::intParams.drawPlaneSide1[AXIAL] != 0, on);
    EXPECT_EQ(Interactions::intParams.drawPlaneSide2[AXIAL] != 0, on);
  }

  auto* flip = dynamic_cast<wxCheckBox*>(byId(ID_CHECK_FLIP_PLANE));
  ASSERT_NE(flip, nullptr);
  flip->SetValue(true);
  wxCommandEvent e(wxEVT_CHECKBOX, ID_CHECK_FLIP_PLANE);
  e.SetInt(1);
  e.SetEventObject(flip);
  flip->GetEventHandler()->ProcessEvent(e);
  ASSERT_TRUE(Interactions::renderVars.flipPlaneSide1);
  // Importing again must clear the flip in both the box and the render variables.
  ASSERT_TRUE(importSeries(phantom));
  EXPECT_FALSE(flip->GetValue()) << "the box shows the side in force";
  EXPECT_FALSE(Interactions::renderVars.flipPlaneSide1);
}

}  // namespace
