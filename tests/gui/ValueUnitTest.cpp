// The unit of a DICOM volume's values through the real main window: the
// cursor's value line, the transfer-function editor's value label and X
// field show it after the values, a volume whose file names none shows none,
// and a saved project opened again keeps it.
#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <sstream>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "data/Samples.h"
#include "gui/MainWindows.h"
#include "interaction/Interactions.h"
#include "tf/NyraframeTF1D.h"
#include "tf/Transfer1D.h"

namespace {

class ValueUnitTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }

  // The three read-outs, each checked against the value it must show
  // followed by `suffix`.
  void expectReadOuts(const std::string& suffix, const std::string& when) {
    const _DCMDataStruct* r = main->getVolumeData();
    ASSERT_NE(r, nullptr) << when;
    // The 3D cursor starts in the middle, inside the bright block.
    main->getInteractions()->setCursor3D(true);
    gui::pump(50);
    EXPECT_EQ(main->labelDataValue->GetLabel().utf8_string(), "Data Value = 3000" + suffix) << when;
    Transfer1D* canvas = tf->getCanvas();
    ASSERT_NE(canvas, nullptr) << when;
    canvas->UpdateStaticText();
    EXPECT_EQ(tf->staticDataValue->GetLabel().utf8_string(), "Data Value = 3000" + suffix) << when;
    main->getInteractions()->setCursor3D(false);
    // The last node of the editor stands at the largest sample, the block's.
    const TFWorkspace ws = canvas->model().workspace();
    ASSERT_TRUE(canvas->editor().press({ws.maxValue, ws.height}, false)) << when;
    canvas->UpdateTextPosition();
    EXPECT_EQ(tf->textPosX->GetValue().utf8_string(), "3000" + suffix) << when;
    canvas->editor().release();
  }
};

TEST_F(ValueUnitTest, ReadOutsShowTheUnitOfTheFileAndAProjectKeepsIt) {
  const struct {
    const char* rescaleType;
    const char* suffix;
  } cases[] = {{"HU", " HU"}, {"", ""}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string when = std::string("Rescale Type \"") + c.rescaleType + "\"";
    dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 1.0, 100);
    dicomfixture::fillBlock(head, {3, 3, 2}, {9, 8, 6}, 3000);
    dicomfixture::Layout layout = dicomfixture::axialLayout();
    layout.writeRescale = true;
    layout.rescaleType = c.rescaleType;
    const std::string scratch = testpaths::scratchDir("value_unit_" + std::to_string(n++));
    std::string error;
    ASSERT_TRUE(dicomfixture::writeSeries(head, layout, scratch + "/series", &error)) << error;
    ASSERT_TRUE(importSeries(scratch + "/series")) << when;
    EXPECT_EQ(main->getVolumeData()->valueUnit, c.rescaleType) << when;
    expectReadOuts(c.suffix, when + ", imported");

    // Saved as a project and opened again.
    const std::string base = scratch + "/project";
    gui::PromptScope scope;
    scope.prompts().messageAnswer = wxOK;
    scope.prompts().nextFile = {true, wxString::FromUTF8(base), wxString::FromUTF8(base)};
    ASSERT_TRUE(main->saveNyradata()) << when;
    std::ifstream in(base + ".val", std::ios::binary);
    std::ostringstream values;
    values << in.rdbuf();
    EXPECT_EQ(values.str().rfind(*c.rescaleType ? "NyraValues 2\nUnit HU\n" : "NyraValues 1\n", 0), 0u) << when;
    ASSERT_TRUE(main->openProjectCommand(base + ".dat", scratch)) << when;
    EXPECT_TRUE(scope.prompts().messages.empty()) << when << ": " << scope.prompts().messages[0].text;
    EXPECT_EQ(main->getVolumeData()->path, base + ".dat") << when;
    EXPECT_EQ(main->getVolumeData()->valueUnit, c.rescaleType) << when;
    main->refreshViews();
    gui::pump(100);
    expectReadOuts(c.suffix, when + ", project");
  }
}

}  // namespace
