// The Colin head (Debian's mricron-data) written as a DICOM series, read
// through the program's import, enhancement and preprocessing, and drawn in
// the 3D view from the front and from the patient's left. Skipped when the
// template is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DicomFixture.h"
#include "RenderTestSupport.h"
#include "TestPaths.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"

namespace {

const char* kColin = "/usr/share/mricron/templates/ch2.nii.gz";
const int kSize = 256;

TEST(ColinHeadTest, ThreeDViewFromTheFrontAndTheLeftMatchesBaselines) {
  if (!std::filesystem::exists(kColin)) GTEST_SKIP() << kColin << " is not installed (package mricron-data)";
  std::string error;
  ShaderLibrary* lib = rt::shaders(&error);
  ASSERT_NE(lib, nullptr) << error;

  // 16-bit axial series, values x 16 with 12 bits stored, as nyra-colin2dcm writes it.
  dicomfixture::Anatomy head;
  ASSERT_TRUE(dicomfixture::loadNifti(kColin, &head, &error, 16)) << error;
  const dicomfixture::Layout layout = dicomfixture::axialLayout();
  const std::string series = testpaths::scratchDir("ColinHeadSeries") + "/colin";
  ASSERT_TRUE(dicomfixture::writeSeries(head, layout, series, &error)) << error;
  const std::unique_ptr<Import> import = VolumeLoad_import(series);
  ASSERT_TRUE(import->isValid()) << import->errorMessage();
  _DCMDataStruct* data = import->getDataStruct();

  VolumeRenderer renderer;
  ASSERT_TRUE(renderer.init(data, lib, kSize, kSize, &error)) << error;
  struct Case {
    const char* name;
    float m0, m2, m8, m10;  // rotation about the vertical axis (elements 0, 2, 8, 10)
  } cases[] = {
      {"colin-3d-front", 0, -1, 1, 0},  // anterior (small x) towards the viewer
      {"colin-3d-left", 1, 0, 0, 1},    // identity: the patient's left side
  };
  std::vector<float> depth(size_t(kSize) * kSize);
  for (const Case& c : cases) {
    _ViewState view = rt::defaultView(kSize, kSize);
    view.rotationMatrix[0] = c.m0;
    view.rotationMatrix[2] = c.m2;
    view.rotationMatrix[8] = c.m8;
    view.rotationMatrix[10] = c.m10;
    _ViewHandBack back;
    ASSERT_TRUE(renderer.render3D(view, rt::defaultParams(), &back, depth.data(), depth.size()));
    // Tolerance: a pixel differs when a channel is off by more than 12 of
    // 255; at most 0.5 % of the pixels may differ.
    EXPECT_TRUE(rt::matchesBaseline(c.name, kSize, kSize, rt::readPixels(kSize, kSize), 12, 0.005));
  }
}

}  // namespace
