// DICOM import: every acquisition layout gives the same volume in the fixed
// layout, spacing and depth come from the right sources, unsafe input is
// refused with a message naming the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gdcmReader.h>
#include <gdcmWriter.h>

#include "DicomFixture.h"
#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "data/Import.h"
#include "data/Progress.h"

namespace {

using dicomfixture::Anatomy;
using dicomfixture::Fault;
using dicomfixture::Format;
using dicomfixture::Layout;

uint16_t voxel(const _DCMDataStruct& r, int x, int y, int z) {
  const int64_t i = DCMData_voxelIndex(r, x, y, z);
  if (r.dataType == DATA_8BIT) return r.buffer[i];
  uint16_t v;
  std::memcpy(&v, &r.buffer[2 * i], 2);
  return v;
}

// Every voxel of the imported volume equals the anatomy at the place the
// fixed layout puts it; returns the first mismatch as text.
std::string compareWithAnatomy(const _DCMDataStruct& r, const Anatomy& a) {
  if (r.width != a.n[1] || r.height != a.n[2] || r.depth != a.n[0])
    return "dimensions " + std::to_string(r.width) + "x" + std::to_string(r.height) + "x" + std::to_string(r.depth);
  for (int k = 0; k < a.n[2]; ++k)
    for (int j = 0; j < a.n[1]; ++j)
      for (int i = 0; i < a.n[0]; ++i) {
        const dicomfixture::Voxel v = dicomfixture::fixedLayoutVoxel(i, j, k);
        if (voxel(r, v.x, v.y, v.z) != a.at(i, j, k))
          return "voxel of anatomy " + std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(k);
      }
  return "";
}

// A small graded head with distinct spacing per axis and a bright marker at
// the patient's left, anterior, superior corner.
Anatomy phantom() {
  Anatomy a = dicomfixture::makeGradient(5, 6, 7, 1.0, 1.25, 1.5, 3000);
  a.at(4, 0, 6) = 4000;
  return a;
}

void expectFixedLayout(const std::string& path, const Anatomy& a, const std::string& what) {
  Import import(path);
  ASSERT_TRUE(import.isValid()) << what << ": " << import.errorMessage();
  const _DCMDataStruct& r = *import.getDataStruct();
  EXPECT_EQ(compareWithAnatomy(r, a), "") << what;
  // The marker (left, anterior, superior) lands at x 0 (anterior), y top
  // (superior), z last (left).
  EXPECT_EQ(voxel(r, 0, a.n[2] - 1, a.n[0] - 1), 4000) << what;
  EXPECT_FLOAT_EQ(r.dx, 1.25f) << what;
  EXPECT_FLOAT_EQ(r.dy, 1.5f) << what;
  EXPECT_FLOAT_EQ(r.dz, 1.0f) << what;
  EXPECT_EQ(r.bufferLength, 2 * 5 * 6 * 7) << what;
  EXPECT_EQ(static_cast<int64_t>(r.controlVolume.size()), 4 * 5 * 6 * 7) << what;
}

TEST(ImportOrientation, EveryLayoutGivesTheSameVolume) {
  const Anatomy a = phantom();
  const std::string dir = testpaths::scratchDir("ImportOrientation");
  int n = 0;
  for (Format format : {Format::Directory, Format::EnhancedMultiFrame}) {
    for (Layout l : dicomfixture::allLayouts(format)) {
      l.shuffleNames = (n % 3) == 0;
      l.seed = static_cast<unsigned>(n);
      const std::string path = dir + "/" + dicomfixture::describe(l) + (format == Format::Directory ? "" : ".dcm");
      std::string error;
      ASSERT_TRUE(dicomfixture::writeSeries(a, l, path, &error)) << error;
      expectFixedLayout(path, a, dicomfixture::describe(l));
      ++n;
    }
  }
  EXPECT_EQ(n, 96);
}

// A plain multi-frame file has no per-frame positions: its frames are taken
// to follow rowDirection x columnDirection.
TEST(ImportOrientation, PlainMultiFrameFollowsRowTimesColumn) {
  const Anatomy a = phantom();
  const std::string dir = testpaths::scratchDir("ImportPlainMultiFrame");
  for (Layout l : dicomfixture::allLayouts(Format::MultiFrame)) {
    if (l.sliceSign < 0) continue;  // the writer ignores it: 24 distinct layouts
    const std::string path = dir + "/" + dicomfixture::describe(l) + ".dcm";
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    expectFixedLayout(path, a, dicomfixture::describe(l));
  }
}

TEST(ImportOrientation, DirectionVectorsAreCorrectedAndSliceDirectionStored) {
  const Anatomy a = phantom();
  const std::string dir = testpaths::scratchDir("ImportDirections");
  Layout l;  // axial, rows towards the right, columns anterior, slices downwards
  l.rowAxis = dicomfixture::AXIS_X;
  l.columnAxis = dicomfixture::AXIS_Y;
  l.rowSign = -1;
  l.columnSign = -1;
  l.sliceSign = -1;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir));
  Import import(dir);
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  const _DCMDataStruct& r = *import.getDataStruct();
  const float row[3] = {1, 0, 0}, column[3] = {0, 1, 0}, slice[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(r.rowDirection[i], row[i]);
    EXPECT_FLOAT_EQ(r.columnDirection[i], column[i]);
    EXPECT_NEAR(r.sliceDirection[i], slice[i], 1e-6);
  }
}

TEST(ImportOrientation, TooObliqueOrientationIsRefusedByTheReorientation) {
  _DCMDataStruct r =
      testdata::VolumeBuilder(2, 2, 2).bytes([](std::size_t i) { return static_cast<uint8_t>(i + 1); }).build();
  const float s = std::sqrt(0.5f);
  const float row[3] = {s, s, 0}, column[3] = {0, 0, 1};  // both dominated by Z after the tie rule
  std::memcpy(r.rowDirection, row, sizeof row);
  std::memcpy(r.columnDirection, column, sizeof column);
  EXPECT_FALSE(Import::ReorientImageVolume(&r));
  EXPECT_EQ(r.buffer, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
}

// The sagittal example: rows along +Y, columns along -Z, no positions: only
// the column and slice mirrors apply and the axes stay.
TEST(ImportOrientation, SagittalExampleMirrorsColumnsAndSlices) {
  _DCMDataStruct r = testdata::VolumeBuilder(2, 2, 2)
                         .spacing(0.5f, 0.75f, 15.0f / 16.0f)
                         .values([](int x, int y, int z) { return x + 2 * y + 4 * z; })
                         .build();
  ASSERT_EQ(r.buffer, std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 6, 7}));
  const float row[3] = {0, 1, 0}, column[3] = {0, 0, -1};
  std::memcpy(r.rowDirection, row, sizeof row);
  std::memcpy(r.columnDirection, column, sizeof column);
  ASSERT_TRUE(Import::ReorientImageVolume(&r));
  // new (x, y, z) = old (x, 1 - y, 1 - z)
  EXPECT_EQ(r.buffer, std::vector<uint8_t>({6, 7, 4, 5, 2, 3, 0, 1}));
  EXPECT_FLOAT_EQ(r.columnDirection[2], 1.0f);
  EXPECT_FLOAT_EQ(r.sliceDirection[0], 1.0f);
  EXPECT_FLOAT_EQ(r.dz, 15.0f / 16.0f);
}

// The axial example: rows along +X (towards the patient's left, as wanted),
// columns along +Y, no positions: nothing is mirrored and the axial
// permutation applies, with the spacings moving along.
TEST(ImportOrientation, AxialExampleIsOnlyPermuted) {
  _DCMDataStruct r = testdata::VolumeBuilder(4, 3, 2)
                         .spacing(0.9f, 0.8f, 1.5f)
                         .values([](int x, int y, int z) { return x + 4 * y + 12 * z; })
                         .build();
  const float row[3] = {1, 0, 0}, column[3] = {0, 1, 0};
  std::memcpy(r.rowDirection, row, sizeof row);
  std::memcpy(r.columnDirection, column, sizeof column);
  ASSERT_TRUE(Import::ReorientImageVolume(&r));
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.depth, 4);
  EXPECT_FLOAT_EQ(r.dx, 0.8f);
  EXPECT_FLOAT_EQ(r.dy, 1.5f);
  EXPECT_FLOAT_EQ(r.dz, 0.9f);
  // new (x, y, z) = old (z, x, y)
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(r.buffer[x + 3 * (y + 2 * z)], z + 4 * x + 12 * y) << x << y << z;
  EXPECT_FLOAT_EQ(r.rowDirection[0], 1.0f);
  EXPECT_FLOAT_EQ(r.columnDirection[1], 1.0f);
  EXPECT_FLOAT_EQ(r.sliceDirection[2], 1.0f);
}

TEST(ImportOrientation, FloatVolumesKeepTheirVoxelsAndOnlyChangeSigns) {
  _DCMDataStruct r = testdata::VolumeBuilder(2, 1, 1)
                         .type(DATA_FLOAT)
                         .bytes([](std::size_t i) { return static_cast<uint8_t>(i + 1); })
                         .build();
  const float row[3] = {-1, 0, 0}, column[3] = {0, 1, 0};
  std::memcpy(r.rowDirection, row, sizeof row);
  std::memcpy(r.columnDirection, column, sizeof column);
  ASSERT_TRUE(Import::ReorientImageVolume(&r));
  EXPECT_EQ(r.buffer, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.width, 2);
  EXPECT_FLOAT_EQ(r.rowDirection[0], 1.0f);
}

// ---- spacing and depth ------------------------------------------------------

struct SpacingCase {
  const char* name;
  Format format;
  bool positions;
  double thickness;
  float expectedDz;  // spacing along the slice axis (patient X here: z of the fixed layout)
};

TEST(ImportSpacing, SliceSpacingComesFromPositionsWhenThereAreAny) {
  const SpacingCase cases[] = {
      {"directory, gap between slices", Format::Directory, true, 0.4, 1.0f},
      {"directory, overlapping slices", Format::Directory, true, 3.0, 1.0f},
      {"enhanced multi-frame with per-frame positions", Format::EnhancedMultiFrame, true, 2.5, 1.0f},
      {"plain multi-frame without positions takes the thickness", Format::MultiFrame, true, 2.5, 2.5f},
      {"directory without positions takes the thickness", Format::Directory, false, 2.5, 2.5f},
  };
  const Anatomy a = phantom();
  int n = 0;
  for (const SpacingCase& c : cases) {
    Layout l;  // sagittal: slices along patient X
    l.format = c.format;
    l.thickness = c.thickness;
    l.writePositions = c.positions;
    l.sliceSign = -1;  // rows +Y, columns -Z: row x column points to -X
    const std::string path = testpaths::scratchDir("ImportSpacing") + "/case" + std::to_string(n++);
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    Import import(path);
    ASSERT_TRUE(import.isValid()) << c.name << ": " << import.errorMessage();
    EXPECT_FLOAT_EQ(import.getDataStruct()->dz, c.expectedDz) << c.name;
    EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "") << c.name;
  }
}

TEST(ImportSpacing, DirectoryWithoutFramesOrLocationTakesTheFileCountAsDepth) {
  const Anatomy a = phantom();
  Layout l;
  l.writePositions = false;
  l.writeSliceLocation = false;
  l.sliceSign = -1;
  const std::string dir = testpaths::scratchDir("ImportDepth");
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir));
  Import import(dir);
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  const _DCMDataStruct& r = *import.getDataStruct();
  EXPECT_EQ(r.depth, 5);
  EXPECT_EQ(r.numberOfSlices, 5);
  EXPECT_EQ(r.bufferLength, static_cast<int64_t>(2) * r.width * r.height * r.depth);
}

TEST(ImportSpacing, MetadataOfTheFirstSortedSlice) {
  Anatomy a = dicomfixture::makeBox(4, 3, 6, 0.8, 0.5, 2.0, 100);
  Layout l;  // axial, 4 columns (X) x 3 rows (Y), 6 slices
  l.rowAxis = dicomfixture::AXIS_X;
  l.columnAxis = dicomfixture::AXIS_Y;
  l.columnSign = 1;
  l.shuffleNames = true;
  l.seriesDescription = "T1 axial";
  const std::string dir = testpaths::scratchDir("ImportMetadata");
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir));
  Import import(dir);
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  const _DCMDataStruct& r = *import.getDataStruct();
  EXPECT_EQ(r.serieDescription, "T1 axial");
  EXPECT_EQ(r.patientName, "Phantom^Test");
  EXPECT_EQ(r.serieUID, l.seriesUID);
  EXPECT_EQ(r.bitsAllocated, 16);
  EXPECT_EQ(r.numberOfSlices, 6);
  // Slices are sorted by falling position: the first is the most superior.
  EXPECT_FLOAT_EQ(r.location, -61.0f + 5 * 2.0f);
  EXPECT_EQ(r.dataType, DATA_16BIT);
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 6);
  EXPECT_EQ(r.depth, 4);
}

struct OrderCase {
  const char* name;
  std::vector<int> seriesNumbers;  // of the stored slices, lowest first
  float firstLocation;             // Slice Location of the first slice after sorting
};

TEST(ImportSpacing, SlicesAreOrderedBySeriesNumberThenFallingPosition) {
  const OrderCase cases[] = {
      {"one series number: the most superior slice first", {}, -61.0f + 5 * 2.0f},
      {"a higher series number comes first whatever its position", {8, 7, 6, 5, 4, 3}, -61.0f},
  };
  const Anatomy a = dicomfixture::makeGradient(4, 3, 6, 0.8, 0.5, 2.0, 3000);
  int n = 0;
  for (const OrderCase& c : cases) {
    Layout l;  // axial, 6 slices rising along Z
    l.rowAxis = dicomfixture::AXIS_X;
    l.columnAxis = dicomfixture::AXIS_Y;
    l.columnSign = 1;
    l.shuffleNames = true;
    l.seriesNumbers = c.seriesNumbers;
    const std::string dir = testpaths::scratchDir("ImportOrder") + "/case" + std::to_string(n++);
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir));
    Import import(dir);
    ASSERT_TRUE(import.isValid()) << c.name << ": " << import.errorMessage();
    EXPECT_FLOAT_EQ(import.getDataStruct()->location, c.firstLocation) << c.name;
    // Either order puts the same anatomy into the fixed layout.
    EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "") << c.name;
  }
}

struct RescaleCase {
  const char* name;
  Format format;
  bool writeRescale;
  float slope, intercept;  // expected in the record
};

TEST(ImportRescale, OnlyTheFunctionalGroupsGiveSlopeAndIntercept) {
  const RescaleCase cases[] = {
      {"enhanced, in the shared functional groups", Format::EnhancedMultiFrame, true, 2.0f, -10.0f},
      {"enhanced, none written", Format::EnhancedMultiFrame, false, 1.0f, 0.0f},
      {"plain multi-frame, top level only", Format::MultiFrame, true, 1.0f, 0.0f},
      {"directory, top level only", Format::Directory, true, 1.0f, 0.0f},
  };
  const Anatomy a = phantom();
  int n = 0;
  for (const RescaleCase& c : cases) {
    Layout l;
    l.format = c.format;
    l.writeRescale = c.writeRescale;
    l.slope = 2;
    l.intercept = -10;
    const std::string path = testpaths::scratchDir("ImportRescale") + "/case" + std::to_string(n++);
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    Import import(path);
    ASSERT_TRUE(import.isValid()) << c.name << ": " << import.errorMessage();
    EXPECT_FLOAT_EQ(import.getDataStruct()->slope, c.slope) << c.name;
    EXPECT_FLOAT_EQ(import.getDataStruct()->intercept, c.intercept) << c.name;
  }
}

// ---- refusals -----------------------------------------------------------------

struct RefusalCase {
  const char* name;
  Format format;
  Fault fault;
  const char* reason;  // part of the message
};

TEST(ImportRefusal, UnsafeOrInconsistentInputIsRefusedWithTheFileAndReason) {
  const RefusalCase cases[] = {
      {"frames beyond the pixel data", Format::MultiFrame, Fault::FramesTooMany, "pixel data holds"},
      {"frames beyond the pixel data (enhanced)", Format::EnhancedMultiFrame, Fault::FramesTooMany, "frames"},
      {"short pixel data", Format::MultiFrame, Fault::PixelDataShort, "pixel data holds"},
      {"zero rows", Format::MultiFrame, Fault::RowsZero, "outside 1 to 4096"},
      {"rows over 4096", Format::MultiFrame, Fault::RowsTooLarge, "outside 1 to 4096"},
      {"colour samples", Format::MultiFrame, Fault::SamplesPerPixel3, "Samples per Pixel"},
      {"no bits stored", Format::MultiFrame, Fault::BitsStoredZero, "Bits Stored"},
      {"bits stored above allocated", Format::MultiFrame, Fault::BitsStoredAboveAllocated, "Bits Stored"},
      {"text file", Format::MultiFrame, Fault::NotDicom, "not DICOM"},
      {"structured report", Format::MultiFrame, Fault::NotImage, "not a DICOM image"},
      {"unknown SOP class", Format::MultiFrame, Fault::UnknownSopClass, "unknown SOP class"},
      {"duplicate frame position", Format::EnhancedMultiFrame, Fault::DuplicatePosition, "same Image Position"},
      {"uneven frames", Format::EnhancedMultiFrame, Fault::NonUniformSpacing, "evenly spaced"},
      {"slice with frames beyond its data", Format::Directory, Fault::FramesTooMany, "slice_0001"},
      {"short slice", Format::Directory, Fault::PixelDataShort, "pixel data holds"},
      {"slice of zero rows", Format::Directory, Fault::RowsZero, "outside 1 to 4096"},
      {"colour slice", Format::Directory, Fault::SamplesPerPixel3, "Samples per Pixel"},
      // The slice of another series is a series of its own; the rest lacks it.
      {"other series", Format::Directory, Fault::OtherSeries, "evenly spaced"},
      {"other slice size", Format::Directory, Fault::OtherRows, "differ in size"},
      {"other bits", Format::Directory, Fault::OtherBits, "pixel format"},
      {"other orientation", Format::Directory, Fault::OtherOrientation, "different orientations"},
      {"duplicate position", Format::Directory, Fault::DuplicatePosition, "same Image Position"},
      {"uneven slices", Format::Directory, Fault::NonUniformSpacing, "evenly spaced"},
      {"slice without position", Format::Directory, Fault::MissingPosition, "Image Position"},
      {"positions sliding within the plane", Format::Directory, Fault::SlidingPositions, "do not advance"},
      // The report is skipped; the series lacks the slice it replaced.
      {"structured report among slices", Format::Directory, Fault::NotImage, "evenly spaced"},
  };
  const Anatomy a = phantom();
  int n = 0;
  for (const RefusalCase& c : cases) {
    Layout l;
    l.format = c.format;
    l.fault = c.fault;
    l.faultSlice = 1;
    l.bitsStored = 12;
    const std::string path = testpaths::scratchDir("ImportRefusal") + "/case" + std::to_string(n++) +
                             (c.format == Format::Directory ? "" : ".dcm");
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    Import import(path);
    EXPECT_FALSE(import.isValid()) << c.name;
    EXPECT_NE(import.errorMessage().find(path), std::string::npos) << c.name << ": " << import.errorMessage();
    EXPECT_NE(import.errorMessage().find(c.reason), std::string::npos) << c.name << ": " << import.errorMessage();
    const _DCMDataStruct& r = *import.getDataStruct();
    EXPECT_EQ(r.bufferLength, 0) << c.name;
    EXPECT_TRUE(r.buffer.empty() && r.controlVolume.empty()) << c.name;
    EXPECT_EQ(r.width * r.height * r.depth, 0) << c.name;
  }
}

TEST(ImportRefusal, MissingEmptyAndOversizedInputs) {
  const std::string dir = testpaths::scratchDir("ImportMissing");
  {
    Import import(dir + "/nothing-here");
    EXPECT_FALSE(import.isValid());
    EXPECT_NE(import.errorMessage().find("nothing-here"), std::string::npos);
  }
  {
    Import import(dir);  // empty directory
    EXPECT_FALSE(import.isValid());
    EXPECT_NE(import.errorMessage().find("no files"), std::string::npos);
  }
  const Anatomy a = phantom();
  Layout l;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/series"));
  {
    // 420 voxel bytes need 420 + 4 x 210 bytes with the control volume.
    Import import(dir + "/series", nullptr, 1000);
    EXPECT_FALSE(import.isValid());
    EXPECT_NE(import.errorMessage().find("MiB"), std::string::npos) << import.errorMessage();
    Import fits(dir + "/series", nullptr, 1260);
    EXPECT_TRUE(fits.isValid()) << fits.errorMessage();
  }
}

// ---- data types -------------------------------------------------------------------

// 32-bit and floating-point series are spread over 16 bits, put into the
// fixed layout like any other, and keep the way back to their values.
TEST(ImportDataTypes, WideAndFloatingPointSamplesAreMappedOntoSixteenBitsInTheFixedLayout) {
  Anatomy a = phantom();
  Layout l;
  l.bitsAllocated = 32;
  l.bitsStored = 32;
  for (bool floats : {false, true}) {
    l.floatSamples = floats;
    l.shuffleNames = !floats;
    const std::string dir = testpaths::scratchDir(floats ? "ImportFloat" : "Import32");
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir));
    Import import(dir);
    ASSERT_TRUE(import.isValid()) << import.errorMessage();
    EXPECT_EQ(import.warningMessage(), "");
    const _DCMDataStruct& r = *import.getDataStruct();
    EXPECT_EQ(r.dataType, DATA_16BIT);
    EXPECT_EQ(r.bitsAllocated, 16);
    ASSERT_EQ(r.bufferLength, 2 * 6 * 7 * 5);
    EXPECT_EQ(r.controlVolume.size(), 4u * 6 * 7 * 5);
    const double shift = floats ? 0.5 : 0.0;
    int64_t wrong = 0;
    for (int k = 0; k < a.n[2]; ++k)
      for (int j = 0; j < a.n[1]; ++j)
        for (int i = 0; i < a.n[0]; ++i) {
          const dicomfixture::Voxel v = dicomfixture::fixedLayoutVoxel(i, j, k);
          uint16_t s;
          std::memcpy(&s, &r.buffer[2 * DCMData_voxelIndex(r, v.x, v.y, v.z)], 2);
          wrong += std::fabs(s * r.valueScale + r.valueOffset - (a.at(i, j, k) + shift)) > 0.05;
        }
    EXPECT_EQ(wrong, 0) << (floats ? "float" : "32-bit");
  }
}

TEST(ImportDataTypes, FloatPixelDataMustFillThirtyTwoBits) {
  Anatomy a = phantom();
  Layout l;
  l.bitsAllocated = 32;
  l.bitsStored = 32;
  l.floatSamples = true;
  l.bitsAllocated = 16;
  l.bitsStored = 16;
  const std::string narrow = testpaths::scratchDir("ImportFloatNarrow");
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, narrow));
  Import refused(narrow);
  EXPECT_FALSE(refused.isValid());
  EXPECT_NE(refused.errorMessage().find("floating-point"), std::string::npos) << refused.errorMessage();
}

TEST(ImportDataTypes, CompressedPixelDataIsDecodedToTheSameVolume) {
  const Anatomy a = phantom();
  for (Format format : {Format::Directory, Format::EnhancedMultiFrame}) {
    Layout l;
    l.format = format;
    const std::string dir = testpaths::scratchDir("ImportRLE");
    const std::string path = format == Format::Directory ? dir + "/series" : dir + "/volume.dcm";
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    std::vector<std::string> files;
    if (format == Format::Directory) {
      for (const auto& e : std::filesystem::directory_iterator(path)) files.push_back(e.path().string());
    } else {
      files.push_back(path);
    }
    for (const std::string& f : files) {
      std::string error;
      ASSERT_TRUE(dicomfixture::recompressRLE(f, &error)) << error;
    }
    expectFixedLayout(path, a, dicomfixture::describe(l) + " RLE");
  }
}

// Rows at almost 45 degrees between the patient's X and Y axes: which of the
// two dominates can differ between the first file of the listing and the
// first slice of the sorted series while both stay within the tolerance
// allowed between slices. The series is put into the layout the sorted first
// slice chooses either way.
TEST(ImportOrientation, NearlyDiagonalRowsFollowTheFirstSortedSlice) {
  const Anatomy a = phantom();
  auto write = [&](const std::string& name, bool firstFileLeansToX) {
    const std::string dir = testpaths::scratchDir(name) + "/series";
    Layout l;  // rows along Y, columns along -Z, slices along X
    EXPECT_TRUE(dicomfixture::writeSeries(a, l, dir));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      gdcm::Reader reader;
      reader.SetFileName(file.c_str());
      EXPECT_TRUE(reader.Read()) << file;
      const bool leansToX = firstFileLeansToX && file == files.front();
      const std::string orientation = leansToX ? "0.707110\\0.707103\\0\\0\\0\\-1" : "0.707103\\0.707110\\0\\0\\0\\-1";
      gdcm::DataElement de(gdcm::Tag(0x0020, 0x0037));
      de.SetVR(gdcm::VR::DS);
      de.SetByteValue(orientation.c_str(), static_cast<uint32_t>(orientation.size()));
      reader.GetFile().GetDataSet().Replace(de);
      gdcm::Writer writer;
      writer.SetFileName(file.c_str());
      writer.SetFile(reader.GetFile());
      EXPECT_TRUE(writer.Write()) << file;
    }
    return dir;
  };
  Import plain(write("ImportDiagonalPlain", false));
  Import leaning(write("ImportDiagonalLeaning", true));
  ASSERT_TRUE(plain.isValid()) << plain.errorMessage();
  ASSERT_TRUE(leaning.isValid()) << leaning.errorMessage();
  const _DCMDataStruct& p = *plain.getDataStruct();
  const _DCMDataStruct& l = *leaning.getDataStruct();
  EXPECT_EQ(p.width, l.width);
  EXPECT_EQ(p.height, l.height);
  EXPECT_EQ(p.depth, l.depth);
  EXPECT_TRUE(p.buffer == l.buffer);
  // Rows (patient Y) became x, as in the fixed layout of the straight series.
  EXPECT_EQ(p.width, a.n[1]);
}

TEST(ImportDataTypes, EightBitAndSignedSeriesImport) {
  Anatomy a = dicomfixture::makeGradient(5, 6, 7, 1.0, 1.25, 1.5, 200);
  a.at(4, 0, 6) = 4000 % 256;
  Layout l;
  l.bitsAllocated = 8;
  l.bitsStored = 8;
  const std::string dir = testpaths::scratchDir("Import8");
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/unsigned"));
  Import import(dir + "/unsigned");
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  EXPECT_EQ(import.getDataStruct()->dataType, DATA_8BIT);
  EXPECT_EQ(import.getDataStruct()->bufferLength, 5 * 6 * 7);
  EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "");
  EXPECT_TRUE(import.warningMessage().empty());

  // A signed 16-bit directory: the raw samples are value - 1000, stored in
  // two's complement; the import keeps them as they are (the enhancement
  // sign-extends them later) and records the representation.
  Anatomy s = phantom();
  Layout sl;
  sl.isSigned = true;
  sl.signedOffset = 1000;
  sl.bitsStored = 16;
  sl.shuffleNames = true;
  ASSERT_TRUE(dicomfixture::writeSeries(s, sl, dir + "/signed"));
  Import signedImport(dir + "/signed");
  ASSERT_TRUE(signedImport.isValid()) << signedImport.errorMessage();
  const _DCMDataStruct& r = *signedImport.getDataStruct();
  EXPECT_EQ(r.dataType, DATA_16BIT);
  EXPECT_EQ(r.pixelRepresentation, 1);
  Anatomy raw = s;
  for (uint16_t& v : raw.values) v = static_cast<uint16_t>(static_cast<int16_t>(v - 1000));
  EXPECT_EQ(compareWithAnatomy(r, raw), "");
  EXPECT_TRUE(signedImport.warningMessage().empty());
}

class CountingProgress : public ProgressObserver {
 public:
  void begin(const std::string&, int64_t n) override {
    total = n;
    last = 0;
    ++begins;
  }
  void step(int64_t d) override {
    EXPECT_GT(d, last);
    last = d;
  }
  void end() override { ++ends; }
  int64_t total = -1, last = 0;
  int begins = 0, ends = 0;
};

TEST(ImportProgress, DirectoryImportReportsFilesReadOfTotal) {
  const Anatomy a = phantom();
  Layout l;
  const std::string dir = testpaths::scratchDir("ImportProgress");
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/good"));
  CountingProgress p;
  Import import(dir + "/good", &p);
  ASSERT_TRUE(import.isValid());
  // The folder is scanned, then the series read: each of 5 files.
  EXPECT_EQ(p.total, 5);
  EXPECT_EQ(p.last, 5);
  EXPECT_EQ(p.begins, 2);
  EXPECT_EQ(p.ends, 2);

  l.fault = Fault::OtherRows;
  l.faultSlice = 3;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/bad"));
  CountingProgress q;
  Import refused(dir + "/bad", &q);
  EXPECT_FALSE(refused.isValid());
  EXPECT_EQ(q.ends, q.begins);  // ended on failure too
}

// ---- pre-check ------------------------------------------------------------------------

TEST(ImportPreCheck, ImageDimensionCount) {
  const std::string dir = testpaths::scratchDir("ImportPreCheck");
  const Anatomy a = phantom();
  Layout l;
  l.format = Format::MultiFrame;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/volume.dcm"));
  ASSERT_TRUE(dicomfixture::writeSeries(a, Layout(), dir + "/slices"));
  {
    std::ofstream text(dir + "/text.txt");
    text << "hello\n";
  }
  EXPECT_EQ(getImageDim(dir + "/volume.dcm"), 3);
  EXPECT_EQ(getImageDim(dir + "/slices/slice_0000.dcm"), 2);
  Anatomy thin = dicomfixture::makeBox(3, 1, 6, 1, 1, 1, 10);  // 1 column (Y) x 6 rows (Z)
  ASSERT_TRUE(dicomfixture::writeSeries(thin, Layout(), dir + "/thin"));
  EXPECT_EQ(getImageDim(dir + "/thin/slice_0000.dcm"), 1);
  l.fault = Fault::UnknownSopClass;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/unknown.dcm"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(getImageDim(dir + "/text.txt"), 0);
  EXPECT_EQ(getImageDim(dir + "/missing.dcm"), 0);
  EXPECT_EQ(getImageDim(dir + "/unknown.dcm"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Passo 3\nPasso 3\nPasso 4\n");
}

}  // namespace

namespace {

// Files cut anywhere (headers, sequences, pixel data) are refused, never
// half-read. Run under the sanitizer build this also shows no reads past
// the data.
TEST(ImportRefusal, TruncatedFilesAreRefused) {
  const std::string dir = testpaths::scratchDir("ImportTruncated");
  const Anatomy a = phantom();
  for (Format format : {Format::MultiFrame, Format::EnhancedMultiFrame}) {
    Layout l;
    l.format = format;
    const std::string whole = dir + "/whole.dcm";
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, whole));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 600u);
    for (std::size_t cut : {std::size_t(0), std::size_t(100), std::size_t(132), std::size_t(140), std::size_t(300),
                            bytes.size() / 2, bytes.size() - 421, bytes.size() - 2, bytes.size() - 1}) {
      const std::string path = dir + "/cut" + std::to_string(cut) + ".dcm";
      {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(cut));
      }
      Import import(path);
      EXPECT_FALSE(import.isValid()) << dicomfixture::describe(l) << " cut at " << cut;
      EXPECT_NE(import.errorMessage().find(path), std::string::npos) << import.errorMessage();
      EXPECT_EQ(getImageDim(path) == 3, false) << "cut at " << cut;
    }
  }
}

}  // namespace

namespace {

// Any single damaged byte of an enhanced multi-frame file (headers, nested
// functional groups, pixel data) gives a refusal or a volume, never a crash.
TEST(ImportRefusal, DamagedBytesNeverCrash) {
  const std::string dir = testpaths::scratchDir("ImportDamaged");
  const Anatomy a = dicomfixture::makeGradient(3, 2, 4, 1, 1, 1, 200);
  Layout l;
  l.format = Format::EnhancedMultiFrame;
  l.writeRescale = true;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/whole.dcm"));
  std::ifstream in(dir + "/whole.dcm", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = dir + "/damaged.dcm";
  int refused = 0, imported = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    for (char value : {'\0', '\xff'}) {
      if (bytes[pos] == value) continue;
      std::string damaged = bytes;
      damaged[pos] = value;
      {
        std::ofstream out(path, std::ios::binary);
        out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
      }
      Import import(path);
      getImageDim(path);
      if (import.isValid()) {
        ++imported;
        const _DCMDataStruct& r = *import.getDataStruct();
        EXPECT_EQ(static_cast<int64_t>(r.buffer.size()), r.bufferLength);
        EXPECT_EQ(r.bufferLength, static_cast<int64_t>(r.width) * r.height * r.depth * 2);
      } else {
        ++refused;
        EXPECT_FALSE(import.errorMessage().empty());
      }
    }
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_GT(refused, 100);
  EXPECT_GT(imported, 100);  // damaged pixel values or texts still import
}

}  // namespace
