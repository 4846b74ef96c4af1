// Transfer-function presets in the editor: the built-ins and files saved
// and loaded through its controls apply to the transfer function being
// edited (A, or B while the selection one is) and leave the other as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"
#include "tf/TransferFunctionFile.h"

namespace {

using Curves = std::vector<std::vector<TFPoint>>;

bool samePoints(const std::vector<TFPoint>& a, const std::vector<TFPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

class TFPresetTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override {
    const std::string dir = gui::writeBoxPhantom("tf_preset_phantom");
    ASSERT_FALSE(dir.empty());
    openWindows();
    ASSERT_TRUE(importSeries(dir));
    ASSERT_NE(tf->getCanvas(), nullptr);
  }
  TransferFunctionModel& model() { return tf->getCanvas()->model(); }
  Curves curves(bool side) {
    Curves c;
    for (int k = 0; k < 5; ++k) c.push_back(model().curvePoints(side, k));
    return c;
  }
  bool sameCurves(const Curves& a, const Curves& b) {
    for (int k = 0; k < 5; ++k)
      if (!samePoints(a[k], b[k])) return false;
    return true;
  }
  void pickPreset(int entry) {
    tf->choicePreset->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, tf->choicePreset->GetId());
    event.SetEventObject(tf->choicePreset);
    tf->choicePreset->GetEventHandler()->ProcessEvent(event);
  }
  void press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
};

TEST_F(TFPresetTest, EachBuiltInAppliesToTheSideBeingEditedOnly) {
  const TFWorkspace ws = model().workspace();
  for (bool side : {false, true}) {
    SCOPED_TRACE(side ? "B" : "A");
    tf->setTFSelectionChecked(side);
    for (int preset = TF_PRESET_COUNT - 1; preset >= 0; --preset) {
      SCOPED_TRACE(preset);
      const Curves other = curves(!side);
      const TFControlState otherControls = tf->rules().sideControls(!side);
      pickPreset(preset + 1);
      EXPECT_EQ(tf->choicePreset->GetSelection(), 0);  // back on the prompt
      const TFSideSettings expected = TransferFunction_preset(preset, ws);
      for (int k = 0; k < 5; ++k) EXPECT_TRUE(samePoints(model().curvePoints(side, k), expected.curves[k])) << k;
      EXPECT_EQ(tf->choiceColorMap->GetSelection(), expected.controls.choice);
      EXPECT_TRUE(sameCurves(curves(!side), other));
      EXPECT_EQ(tf->rules().sideControls(!side), otherControls);
    }
  }
  tf->setTFSelectionChecked(false);
}

TEST_F(TFPresetTest, ASavedTransferFunctionLoadsBackToTheSameTables) {
  gui::PromptScope scope;
  gui::ScriptedPrompts& prompts = scope.prompts();
  const std::string dir = testpaths::scratchDir("tf_presets");
  // A tuned A: the skin preset with one node moved.
  ASSERT_TRUE(tf->applyPreset(TF_PRESET_SKIN));
  std::vector<TFPoint> alpha = model().curvePoints(false, TF_ALPHA);
  alpha[1].y += 7;
  ASSERT_TRUE(model().setCurve(false, TF_ALPHA, alpha));
  const Curves tuned = curves(false);
  TFTable tunedTable;
  model().ComputeAllControlPoint_TF_A(TF_MODE_COLOR, tunedTable);

  prompts.nextFile = {true, wxString::FromUTF8(dir + "/skin"), wxString::FromUTF8(dir)};
  press(tf->buttonSave);
  EXPECT_TRUE(prompts.messages.empty());
  ASSERT_TRUE(std::filesystem::exists(dir + "/skin.tf"));  // the suffix is added

  // Back to the default, then loaded into A: the same curves and table.
  ASSERT_TRUE(tf->applyPreset(TF_PRESET_GREY_RAMP));
  prompts.nextFile = {true, wxString::FromUTF8(dir + "/skin.tf"), wxString::FromUTF8(dir)};
  press(tf->buttonLoad);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(sameCurves(curves(false), tuned));
  TFTable loaded;
  model().ComputeAllControlPoint_TF_A(TF_MODE_COLOR, loaded);
  EXPECT_TRUE(loaded == tunedTable);
  EXPECT_EQ(tf->choiceColorMap->GetSelection(), 1);

  // Loaded while B is edited: B takes it, A keeps its own.
  ASSERT_TRUE(tf->applyPreset(TF_PRESET_HIGH_CONTRAST));
  const Curves a = curves(false);
  tf->setTFSelectionChecked(true);
  press(tf->buttonLoad);
  EXPECT_TRUE(sameCurves(curves(true), tuned));
  EXPECT_TRUE(sameCurves(curves(false), a));

  // A damaged file is refused with a message and changes nothing.
  std::ofstream(dir + "/bad.tf") << "NyraTransferFunction 1\nWorkspace 0 1\n";
  const Curves before = curves(true);
  prompts.nextFile = {true, wxString::FromUTF8(dir + "/bad.tf"), wxString::FromUTF8(dir)};
  press(tf->buttonLoad);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_TRUE(prompts.messages[0].text.StartsWith("The transfer function cannot be loaded:"))
      << prompts.messages[0].text;
  EXPECT_NE(prompts.messages[0].text.Find("bad.tf"), wxNOT_FOUND);
  EXPECT_TRUE(sameCurves(curves(true), before));
  tf->setTFSelectionChecked(false);
}

}  // namespace
