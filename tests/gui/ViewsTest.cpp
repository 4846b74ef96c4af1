// After an import through the main window, the four canvases draw the volume.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "data/DCMDataStruct.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"

namespace {

struct Picture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  // Pixels whose colour differs from the background grey by more than a step.
  int foreground() const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
      if (std::abs(int(rgba[i]) - 127) > 8 || std::abs(int(rgba[i + 1]) - 127) > 8) ++n;
    return n;
  }
};

TEST(Views, ImportedVolumeIsDrawnInAllFourViews) {
  // A bright cube inside a dark box, 24 x 20 x 16 voxels.
  dicomfixture::Anatomy head = dicomfixture::makeBox(24, 20, 16, 1.0, 1.0, 1.0, 200);
  for (int k = 4; k < 12; ++k)
    for (int j = 5; j < 15; ++j)
      for (int i = 6; i < 18; ++i) head.at(i, j, k) = 3000;
  dicomfixture::Layout layout;
  layout.rowAxis = dicomfixture::AXIS_X;
  layout.columnAxis = dicomfixture::AXIS_Y;
  layout.bitsStored = 12;
  const std::string dir = testpaths::scratchDir("views_phantom") + "/series";
  ASSERT_TRUE(dicomfixture::writeSeries(head, layout, dir));

  auto* tf = new NyraframeTF1D(nullptr);
  auto* qt = new NyraframeQueryTools(nullptr);
  auto* main = new NyraMainWindows(nullptr, tf, qt);
  main->Show(true);
  gui::pump(100);
  {
    gui::PromptScope scope;
    ASSERT_TRUE(main->importDICOMDirectoryCommand(dir));
  }
  main->refreshViews();
  gui::pump(300);

  for (int kind : {VOLUME3D, AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    wxGLVolumeRender* canvas = main->getCanvas(kind);
    ASSERT_NE(canvas, nullptr);
    Picture p;
    ASSERT_TRUE(canvas->renderAndRead(&p.rgba, &p.width, &p.height));
    EXPECT_EQ(p.width, p.height);  // views keep a square aspect
    const int total = p.width * p.height;
    EXPECT_GT(p.foreground(), total / 20);  // the volume shows
    EXPECT_LT(p.foreground(), total);       // and the background around it
    EXPECT_GT(wxGLVolumeRender::framesDrawn(kind), 0);
  }
  gui::screenshot(main, "views_after_import");

  // Importing again rebuilds everything once; the views draw again.
  {
    gui::PromptScope scope;
    ASSERT_TRUE(main->importDICOMDirectoryCommand(dir));
  }
  main->refreshViews();
  gui::pump(200);
  Picture again;
  ASSERT_TRUE(main->getCanvas(VOLUME3D)->renderAndRead(&again.rgba, &again.width, &again.height));
  EXPECT_GT(again.foreground(), again.width * again.height / 20);

  main->Destroy();
  tf->Destroy();
  qt->Destroy();
  gui::pump(50);
}

}  // namespace
