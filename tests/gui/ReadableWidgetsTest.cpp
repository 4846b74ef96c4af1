// Every field of the two tool frames and the 3D view's strip shows its widest
// value in full, and after a new import every widget shows the state in
// force.
#include <gtest/gtest.h>

#include <string>

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "GuiHarness.h"
#include "app/NyraMainWindows.h"
#include "gui/FrameLayouts.h"
#include "gui/MainWindows.h"
#include "interaction/NyraframeQueryTools.h"
#include "tf/NyraframeTF1D.h"

namespace {

// Every shown child lies inside the frame's client area and is as large as
// its content asks; text fields hold their value in full.
void expectFrameFits(wxWindow* frame, const std::string& what) {
  const wxRect client(frame->GetClientAreaOrigin(), frame->GetClientSize());
  for (wxWindow* child : frame->GetChildren()) {
    if (!child->IsShown()) continue;
    const wxRect r = child->GetRect();
    std::string name = what + " \"";
    if (auto* field = dynamic_cast<wxTextCtrl*>(child))
      name += field->GetValue().utf8_string();
    else
      name += child->GetLabel().utf8_string();
    name += "\"";
    EXPECT_GE(r.GetLeft(), 0) << name;
    EXPECT_GE(r.GetTop(), 0) << name;
    EXPECT_LE(r.GetRight(), client.GetWidth() - 1) << name;
    EXPECT_LE(r.GetBottom(), client.GetHeight() - 1) << name;
    if (auto* field = dynamic_cast<wxTextCtrl*>(child)) {
      // The text plus the entry's frame and padding on both sides.
      EXPECT_GE(r.GetWidth(), field->GetTextExtent(field->GetValue()).x + 24) << name;
    } else {
      EXPECT_GE(r.GetWidth(), child->GetBestSize().x) << name;
      EXPECT_GE(r.GetHeight(), child->GetBestSize().y) << name;
    }
  }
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

  // The 3D view's strip: three four-digit indices leave the value label beside them.
  main->labelPos3D->SetLabel("Pos3D = 9999,9999,9999");
  main->labelDataValue->SetLabel("Data Value = 65535");
  main->labelPos3D->Show(true);
  main->labelDataValue->Show(true);
  main->labelPos3D->GetParent()->Layout();
  gui::pump(50);
  EXPECT_GE(main->labelPos3D->GetSize().x, main->labelPos3D->GetBestSize().x);
  EXPECT_GT(main->labelDataValue->GetPosition().x, main->labelPos3D->GetRect().GetRight());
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

  // A refused folder leaves the status bar naming the volume on screen.
  EXPECT_FALSE(import("/nonexistent/folder"));
  EXPECT_EQ(main->statusBar->GetStatusText(0), wxString::FromUTF8(phantom));
}

}  // namespace
