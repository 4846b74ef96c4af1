// Failures of the graphics card reach the user as messages: a volume larger
// than the card's 3D texture limit is refused like any refused import, with
// the current volume kept, on a fresh window and on one that shows a volume.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <string>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "render/wxGLVolumeRender.h"

namespace {

class GpuFailureTest : public gui::ProgramWindowsTest {
 protected:
  void SetUp() override { openWindows(); }

  // A small series one voxel wider than the card's 3D texture limit.
  std::string tooWideSeries(int max3D) {
    dicomfixture::Anatomy wide = dicomfixture::makeBox(max3D + 1, 4, 5, 1.0, 1.0, 1.0, 500);
    std::string error;
    const std::string dir = phantom::writeSeries(wide, "gpu_too_wide", &error);
    EXPECT_FALSE(dir.empty()) << error;
    return dir;
  }
  bool importWithPrompts(const std::string& dir, gui::ScriptedPrompts** prompts, gui::PromptScope* scope) {
    *prompts = &scope->prompts();
    const bool imported = main->importDICOMDirectoryCommand(dir);
    gui::pump(200);
    return imported;
  }
};

TEST_F(GpuFailureTest, VolumeBeyondTheTextureLimitIsRefusedAndTheOldOneStays) {
  const std::string phantom = gui::writeBoxPhantom("gpu_phantom");
  ASSERT_FALSE(phantom.empty());
  ASSERT_TRUE(importSeries(phantom));
  main->getCanvas(AXIAL)->makeCurrent();
  GLint max3D = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  ASSERT_GT(max3D, 0);
  const std::string wide = tooWideSeries(max3D);
  _DCMDataStruct* before = main->getVolumeData();

  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "fresh window" : "volume on screen");
    if (fresh) {
      // A window that has never shown a volume has no context yet.
      TearDown();
      openWindows();
      before = nullptr;
    }
    gui::PromptScope scope;
    gui::ScriptedPrompts* prompts = nullptr;
    EXPECT_FALSE(importWithPrompts(wide, &prompts, &scope));
    ASSERT_EQ(prompts->messages.size(), 1u);
    const gui::ScriptedPrompts::Message& refusal = prompts->messages.back();
    EXPECT_EQ(refusal.caption, "Error reading DICOM file");
    EXPECT_NE(refusal.text.Find("graphics card"), wxNOT_FOUND) << refusal.text;
    EXPECT_NE(refusal.text.Find(wxString::Format("3D texture limit of %d", int(max3D))), wxNOT_FOUND) << refusal.text;
    EXPECT_NE(refusal.text.Find("lower resolution"), wxNOT_FOUND) << refusal.text;
    EXPECT_EQ(main->getVolumeData(), before) << "the current volume stays";
    if (!fresh) {
      EXPECT_NE(main->getCanvas(VOLUME3D), nullptr);
      EXPECT_EQ(main->getVolumeData()->bufferLength, 24 * 20 * 16 * 2);
    } else {
      EXPECT_EQ(main->getCanvas(VOLUME3D), nullptr);
    }
  }
}

}  // namespace
