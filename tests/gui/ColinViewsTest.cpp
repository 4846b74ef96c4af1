// The Colin head (Debian's mricron-data, 1 mm) written as a 16-bit DICOM
// series, imported through the main window: all four views show it, and a
// screenshot of the window is written for a person to check that the
// anatomy lies where the view letters say. A bright marker added in the left
// hemisphere must show on the "L" side of the axial and coronal views.
// Skipped without the template.
#include <gtest/gtest.h>

#include <filesystem>

#include "DicomFixture.h"
#include "GuiHarness.h"
#include "TestPaths.h"
#include "app/NyraMainWindows.h"
#include "interaction/NyraframeQueryTools.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"

namespace {

const char* kColin = "/usr/share/mricron/templates/ch2.nii.gz";

TEST(ColinViews, ImportThroughTheMainWindowShowsTheHeadInAllFourViews) {
  if (!std::filesystem::exists(kColin)) GTEST_SKIP() << kColin << " is not installed (package mricron-data)";
  // Axial slices, values x 16 with 12 bits stored, as nyra-colin2dcm writes them.
  dicomfixture::Anatomy head;
  std::string error;
  ASSERT_TRUE(dicomfixture::loadNifti(kColin, &head, &error, 16)) << error;
  // A bright marker in the patient's left hemisphere (index i runs towards
  // the patient's left), crossing the middle axial and coronal slices.
  for (int k = head.n[2] / 2 - 12; k < head.n[2] / 2 + 12; ++k)
    for (int j = head.n[1] / 2 - 12; j < head.n[1] / 2 + 12; ++j)
      for (int i = head.n[0] * 68 / 100; i < head.n[0] * 74 / 100; ++i) head.at(i, j, k) = 4095;
  const dicomfixture::Layout layout = dicomfixture::axialLayout();
  const std::string series = testpaths::scratchDir("ColinViews") + "/colin";
  ASSERT_TRUE(dicomfixture::writeSeries(head, layout, series, &error)) << error;

  auto* tf = new NyraframeTF1D(nullptr);
  auto* qt = new NyraframeQueryTools(nullptr);
  auto* main = new NyraMainWindows(nullptr, tf, qt);
  main->SetSize(0, 0, 1100, 820);
  main->Show(true);
  gui::pump(100);
  {
    gui::PromptScope scope;
    ASSERT_TRUE(main->importDICOMDirectoryCommand(series));
  }
  main->refreshViews();
  gui::pump(500);
  for (int kind : {VOLUME3D, AXIAL, SAGITTAL, CORONAL}) {
    SCOPED_TRACE(kind);
    const ref::Picture picture = gui::draw(main->getCanvas(kind));
    const int w = picture.width, h = picture.height;
    ASSERT_GT(w * h, 0);
    const int head = picture.foreground();
    EXPECT_GT(head, w * h / 10);  // the head fills a good part of every view
    EXPECT_LT(head, w * h);
    if (kind == AXIAL || kind == CORONAL) {
      // The marker's white lies on the side of the letter "L" (drawn at the left edge).
      int white[2] = {0, 0};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = picture.at(x, y);
          if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) ++white[x < w / 2 ? 0 : 1];
        }
      EXPECT_GT(white[0], white[1] + 40) << "white pixels left " << white[0] << ", right " << white[1];
    }
  }
  main->refreshViews();
  gui::pump(300);
  gui::screenshot(main, "colin_four_views");

  main->Destroy();
  tf->Destroy();
  qt->Destroy();
  gui::pump(50);
}

}  // namespace
