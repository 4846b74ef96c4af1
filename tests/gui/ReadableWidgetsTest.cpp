// Every field of the two tool frames and the 3D view's strip shows its widest
// value in full, and after a new import every widget shows the state in
// force.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "GuiHarness.h"
#include "app/NyraMainWindows.h"
#include "gui/Dialogs.h"
#include "gui/FrameLayouts.h"
#include "gui/MainWindows.h"
#include "interaction/Interactions.h"
#include "interaction/NyraframeQueryTools.h"
#include "tf/NyraframeTF1D.h"

namespace {

// The text a control shows: a text field's value, else its label.
wxString shownText(wxWindow* w) {
  if (auto* field = dynamic_cast<wxTextCtrl*>(w)) return field->GetValue();
  return w->GetLabel();
}

// Every shown static text, button, check box and text field under `frame`,
// at any depth, shows its whole text: each line's extent in the control's
// own font fits its client area (with the room a check box's indicator, a
// button's frame and an entry's frame and padding take), and the control
// lies inside the client area of every window that holds it.
void expectFrameFits(wxWindow* frame, const std::string& what, int atLeast = 6) {
  int checked = 0;
  std::function<void(wxWindow*)> visit = [&](wxWindow* parent) {
    for (wxWindow* w : parent->GetChildren()) {
      if (!w->IsShown()) continue;
      if (dynamic_cast<wxTopLevelWindow*>(w)) continue;
      visit(w);
      const bool text = dynamic_cast<wxStaticText*>(w) != nullptr, field = dynamic_cast<wxTextCtrl*>(w) != nullptr;
      const bool button = dynamic_cast<wxButton*>(w) != nullptr, box = dynamic_cast<wxCheckBox*>(w) != nullptr;
      if (!text && !field && !button && !box) continue;
      const wxString shown = shownText(w);
      const std::string name = what + " \"" + shown.utf8_string() + "\"";
      // The room the control's own frame takes around its text.
      const int frameWidth = field ? 18 : button ? 8 : box ? 20 : 0;
      const wxSize client = w->GetClientSize();
      int height = 0;
      for (const wxString& line : wxSplit(shown, '\n', '\0')) {
        const wxSize extent = w->GetTextExtent(line.empty() ? wxString("Ag") : line);
        EXPECT_LE(extent.x + frameWidth, client.x) << name << ": line \"" << line.utf8_string() << "\"";
        height += extent.y;
      }
      if (text) {
        EXPECT_LE(height, client.y) << name << ": every line";
      }
      if (!field) {
        EXPECT_GE(client.y, w->GetTextExtent("Ag").y) << name;
      }
      // Not cut off by any window that holds it.
      wxRect r = w->GetScreenRect();
      for (wxWindow* holder = w->GetParent(); holder; holder = holder->GetParent()) {
        const wxRect inside(holder->ClientToScreen(wxPoint(0, 0)), holder->GetClientSize());
        EXPECT_TRUE(inside.Contains(r)) << name << " lies outside " << holder->GetClassInfo()->GetClassName();
        if (holder == frame) break;
      }
      ++checked;
    }
  };
  visit(frame);
  EXPECT_GE(checked, atLeast) << what;
}

class ReadableWidgetsTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }
  bool import(const std::string& dir) {
    gui::PromptScope scope;
    const bool ok = main->importDICOMDirectoryCommand(dir);
    main->refreshViews();
    gui::pump(200);
    return ok;
  }
};

TEST_F(ReadableWidgetsTest, ToolFramesShowTheirWidestValuesInFull) {
  tf->Show(true);
  qt->Show(true);
  // The widest values each field or label shows.
  tf->textPosX->ChangeValue("65535");
  tf->textPosY->ChangeValue("0.76");
  tf->staticDataValue->SetLabel("Data Value = 65535");
  for (wxStaticText* label : {qt->labelProbeRadius, qt->labelLensRadius, qt->labelLensZoom}) label->SetLabel("4.50");
  tf->Layout();
  qt->Layout();
  gui::pump(200);
  expectFrameFits(tf, "transfer function");
  expectFrameFits(qt, "query tools");
  // The quick help of the query tools is shown to its last line.
  EXPECT_GE(qt->helpText->GetSize().y, qt->helpText->GetBestSize().y);
  gui::screenshot(qt, "query_tools_frame");
  gui::screenshot(tf, "transfer_function_frame");

  // The 3D view's strip: three four-digit indices and their millimetres
  // leave the value label beside them.
  main->labelPos3D->SetLabel("Pos3D = 9999,9999,9999\n999.9, 999.9, 999.9 mm");
  main->labelDataValue->SetLabel("Data Value = 65535");
  main->labelPos3D->Show(true);
  main->labelDataValue->Show(true);
  main->labelPos3D->GetParent()->Layout();
  gui::pump(50);
  EXPECT_GE(main->labelPos3D->GetSize().x, main->labelPos3D->GetBestSize().x);
  EXPECT_FALSE(main->labelDataValue->GetRect().Intersects(main->labelPos3D->GetRect()));
  expectFrameFits(main->labelPos3D->GetParent(), "3D view strip", 3);
  gui::screenshot(main, "main_window_wide_position");

  // The measurements table fills its dialog.
  DialogMeasurements* table = main->getMeasurementsDialog();
  table->SetSize(700, 500);
  table->Show(true);
  gui::pump(150);
  const wxSize room = table->GetClientSize(), grid = table->grid->GetSize();
  EXPECT_GE(grid.x, room.x - 12);
  EXPECT_GE(grid.y, room.y - 12);
  table->Show(false);
}

TEST_F(ReadableWidgetsTest, ANewImportShowsTheStateInForce) {
  const std::string phantom = gui::writeBoxPhantom("readable_phantom");
  ASSERT_FALSE(phantom.empty());
  ASSERT_TRUE(import(phantom));
  EXPECT_EQ(main->statusBar->GetStatusText(0), wxString::FromUTF8(phantom));
  // The user changes the brush and the probe radius.
  main->textBrush->ChangeValue("9");
  main->sliderBrush->SetValue(9);
  qt->sliderProbeRadius->SetValue(100);
  qt->labelProbeRadius->SetLabel("1.00");
  qt->labelLensZoom->SetLabel("4.50");

  ASSERT_TRUE(import(phantom));
  EXPECT_EQ(main->sliderBrush->GetValue(), 1);
  EXPECT_EQ(main->textBrush->GetValue(), "1");
  EXPECT_EQ(qt->sliderProbeRadius->GetValue(), 40);
  EXPECT_EQ(qt->labelProbeRadius->GetLabel(), "0.40");
  EXPECT_EQ(qt->labelLensRadius->GetLabel(), "0.40");
  EXPECT_EQ(qt->labelLensZoom->GetLabel(), "1.00");

  // The cursor's two labels appear in full when the cursor is switched on.
  main->getInteractions()->setCursor3D(true);
  gui::pump(100);
  EXPECT_TRUE(main->labelPos3D->IsShown());
  EXPECT_NE(main->labelPos3D->GetLabel().Find('\n'), wxNOT_FOUND) << "indices and millimetres";
  expectFrameFits(main->labelPos3D->GetParent(), "3D view strip with the cursor", 3);
  main->getInteractions()->setCursor3D(false);

  // A refused folder leaves the status bar naming the volume on screen.
  EXPECT_FALSE(import("/nonexistent/folder"));
  EXPECT_EQ(main->statusBar->GetStatusText(0), wxString::FromUTF8(phantom));
}

}  // namespace
