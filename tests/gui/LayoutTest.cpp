// The main window's layout whatever the user does in between: imports, opens
// and resizes while a view is maximised leave either that view covering the
// main area (the other maximise buttons disabled) or the normal layout.
#include <gtest/gtest.h>

#include <string>

#include <wx/bmpbuttn.h>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "gui/MainWindows.h"
#include "project/ProjectFiles.h"
#include "render/wxGLVolumeRender.h"

namespace {

const int kMaximizeButtons[4] = {ID_BUTTON_MAXIMIZE_SAGITTAL, ID_BUTTON_MAXIMIZE_CORONAL, ID_BUTTON_MAXIMIZE_AXIAL,
                                 ID_BUTTON_MAXIMIZE_3D};
const char* const kNames[4] = {"sagittal", "coronal", "axial", "3d"};

class LayoutTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    openWindows();
    clickSettleMs = 100;
    phantom = gui::writeBoxPhantom("layout_phantom");
    ASSERT_FALSE(phantom.empty());
    ASSERT_TRUE(importSeries(phantom));
  }

  wxWindow* byId(int id) { return wxWindow::FindWindowById(id, main); }
  // The viewport panel of a view (numbered as the canvas kinds).
  wxWindow* viewport(int view) {
    const int panels[4] = {ID_PANEL_CANVAS_SAGITTAL, ID_PANEL_CANVAS_CORONAL, ID_PANEL_CANVAS_AXIAL,
                           ID_PANEL_CANVAS_3D};
    return byId(panels[view])->GetParent();
  }
  wxWindow* mainArea() { return viewport(VOLUME3D)->GetParent(); }
  wxWindow* toolBook() { return byId(ID_BUTTON_PAINT)->GetParent()->GetParent(); }

  // The layout the user must see: `view` covering the main area, or (-1)
  // every viewport in its cell.
  void expectLayout(int view) {
    gui::pump(100);
    for (int v = 0; v < 4; ++v)
      EXPECT_EQ(byId(kMaximizeButtons[v])->IsThisEnabled(), view < 0 || v == view) << kNames[v] << " button";
    EXPECT_EQ(toolBook()->IsShown(), view < 0);
    EXPECT_EQ(viewport(VOLUME3D)->IsShown(), view < 0 || view == VOLUME3D);
    const wxRect area = mainArea()->GetRect();
    EXPECT_GT(area.width, 300);
    EXPECT_GT(area.height, 300);
    if (view == VOLUME3D) {
      EXPECT_EQ(viewport(view)->GetRect(), wxRect(wxPoint(0, 0), mainArea()->GetClientSize()));
    } else if (view >= 0) {
      EXPECT_EQ(viewport(view)->GetRect(), area);
    } else {
      // The 3D view fills the main area beside the tool book; the slice
      // column stands right of the main area.
      EXPECT_GT(viewport(VOLUME3D)->GetSize().x, area.width / 2);
      for (int v = 0; v < 3; ++v) {
        EXPECT_TRUE(viewport(v)->IsShown()) << kNames[v];
        EXPECT_GE(viewport(v)->GetPosition().x, area.GetRight()) << kNames[v];
      }
    }
    if (view >= 0) {
      // The maximised canvas is shown and as large as its panel allows.
      wxGLVolumeRender* canvas = main->getCanvas(view);
      ASSERT_NE(canvas, nullptr);
      EXPECT_TRUE(canvas->IsShownOnScreen());
      EXPECT_GT(canvas->GetSize().y, area.height * 3 / 4) << kNames[view];
    }
  }

  std::string phantom;
};

TEST_F(LayoutTest, ImportOpenAndResizeWhileMaximisedKeepTheLayout) {
  // A project of the phantom to open.
  const std::string base = testpaths::scratchDir("layout_project") + "/phantom";
  std::string error;
  ASSERT_TRUE(Project_write(base, *main->getVolumeData(), 0, &error)) << error;

  for (int view : {AXIAL, VOLUME3D, SAGITTAL}) {
    SCOPED_TRACE(kNames[view]);
    main->SetSize(1090, 687);
    gui::pump(100);
    click(kMaximizeButtons[view]);
    expectLayout(view);

    ASSERT_TRUE(importSeries(phantom));
    expectLayout(view);
    // The other maximise buttons do nothing, even when their click arrives.
    click(kMaximizeButtons[(view + 1) % 4]);
    expectLayout(view);

    {
      gui::PromptScope scope;
      ASSERT_TRUE(main->openProjectCommand(base + ".dat", testpaths::outputDir()));
    }
    main->refreshViews();
    expectLayout(view);

    main->SetSize(1300, 900);
    gui::pump(200);
    expectLayout(view);
    main->SetSize(1000, 650);
    gui::pump(200);
    expectLayout(view);
    gui::screenshot(main, std::string("layout_maximised_") + kNames[view]);

    click(kMaximizeButtons[view]);
    expectLayout(-1);
  }
}

}  // namespace
