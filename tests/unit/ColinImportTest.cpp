// The Colin head (Debian package mricron-data) written as an axial
// directory and as a sagittal multi-frame file imports to the same voxels,
// each where the head's anatomy puts it. The import is checked on its own
// (the enhancement changes every value); the rest of the load follows.
#include <gtest/gtest.h>

#include <filesystem>

#include "DicomFixture.h"
#include "TestPaths.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"

namespace {

const char* kColin = "/usr/share/mricron/templates/ch2.nii.gz";

TEST(ColinImport, AxialDirectoryAndSagittalMultiFrameAreVoxelIdentical) {
  if (!std::filesystem::exists(kColin)) GTEST_SKIP() << kColin << " is missing (package mricron-data)";
  dicomfixture::Anatomy head;
  std::string error;
  ASSERT_TRUE(dicomfixture::loadNifti(kColin, &head, &error)) << error;
  ASSERT_EQ(head.n[0], 181);
  ASSERT_EQ(head.n[1], 217);
  ASSERT_EQ(head.n[2], 181);
  const std::string dir = testpaths::scratchDir("ColinImport");

  dicomfixture::Layout axial;  // rows towards the left, columns posterior, slices upwards
  axial.rowAxis = dicomfixture::AXIS_X;
  axial.columnAxis = dicomfixture::AXIS_Y;
  axial.rowSign = axial.columnSign = axial.sliceSign = 1;
  axial.bitsAllocated = axial.bitsStored = 8;
  axial.shuffleNames = true;
  ASSERT_TRUE(dicomfixture::writeSeries(head, axial, dir + "/axial", &error)) << error;

  dicomfixture::Layout sagittal;  // rows anterior, columns down, frames towards the right
  sagittal.rowAxis = dicomfixture::AXIS_Y;
  sagittal.columnAxis = dicomfixture::AXIS_Z;
  sagittal.rowSign = -1;
  sagittal.columnSign = -1;
  sagittal.sliceSign = -1;
  sagittal.format = dicomfixture::Format::EnhancedMultiFrame;
  sagittal.bitsAllocated = sagittal.bitsStored = 8;
  ASSERT_TRUE(dicomfixture::writeSeries(head, sagittal, dir + "/sagittal.dcm", &error)) << error;

  Import a(dir + "/axial");
  Import b(dir + "/sagittal.dcm");
  ASSERT_TRUE(a.isValid()) << a.errorMessage();
  ASSERT_TRUE(b.isValid()) << b.errorMessage();
  _DCMDataStruct& ra = *a.getDataStruct();
  _DCMDataStruct& rb = *b.getDataStruct();
  EXPECT_EQ(ra.width, 217);
  EXPECT_EQ(ra.height, 181);
  EXPECT_EQ(ra.depth, 181);
  EXPECT_EQ(rb.width, ra.width);
  EXPECT_EQ(rb.height, ra.height);
  EXPECT_EQ(rb.depth, ra.depth);
  EXPECT_FLOAT_EQ(rb.dz, ra.dz);
  ASSERT_EQ(ra.buffer.size(), rb.buffer.size());
  EXPECT_TRUE(ra.buffer == rb.buffer);
  int64_t wrong = 0;
  for (int k = 0; k < head.n[2]; ++k)
    for (int j = 0; j < head.n[1]; ++j)
      for (int i = 0; i < head.n[0]; ++i) {
        const dicomfixture::Voxel v = dicomfixture::fixedLayoutVoxel(i, j, k);
        wrong += ra.buffer[DCMData_voxelIndex(ra, v.x, v.y, v.z)] != head.at(i, j, k);
      }
  EXPECT_EQ(wrong, 0);
  // The rest of the program's load, on the records checked above: the two
  // stay one volume.
  for (_DCMDataStruct* r : {&ra, &rb}) {
    VolumeLoad_enhance(r);
    VolumeLoad_prepare(r);
  }
  EXPECT_TRUE(ra.buffer == rb.buffer);
  EXPECT_EQ(ra.maxScalarValue, rb.maxScalarValue);
  EXPECT_EQ(ra.histogram, rb.histogram);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ra.normalizedExtent[i], rb.normalizedExtent[i]);
}

}  // namespace
