// Intensity rescale and equalisation, and the value histogram.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DicomFixture.h"
#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "data/Enhance.h"
#include "data/Import.h"
#include "data/Preprocessing.h"

namespace {

// One row of samples.
_DCMDataStruct record16(const std::vector<uint16_t>& values, int bitsStored = 16) {
  // A one-row 16-bit record of values.size() samples, where sample x is values[x] and bitsStored
  // is 16 unless given.
  return testdata::VolumeBuilder(static_cast<int>(values.size()), 1, 1)
      .type(DATA_16BIT)
      .bits(16, bitsStored, bitsStored - 1)
      .values([&values](int x, int, int) { return values[x]; })
      .build();
}

// Reinterprets the byte buffer as 16-bit samples in host byte order.
std::vector<uint16_t> values16(const _DCMDataStruct& r) {
  std::vector<uint16_t> v(r.buffer.size() / 2);
  std::memcpy(v.data(), r.buffer.data(), r.buffer.size());
  return v;
}

_DCMDataStruct record8(const std::vector<uint8_t>& values) {
  return testdata::VolumeBuilder(static_cast<int>(values.size()), 1, 1)
      .values([&values](int x, int, int) { return values[x]; })
      .build();
}

// With 12 bits stored, the top four bits are masked off, so 0xF234 gives 0x234. Once signed,
// 0x0FFF reads as -1 and 0x0800 as -2048. Slope and intercept then apply as value * slope +
// intercept: -1 * 2 - 10 = -12 and 3 * 2 - 10 = -4.
TEST(EnhanceRescale, MasksStoredBitsAndSignExtends) {
  _DCMDataStruct r = record16({0xF234}, 12);  // bytes 0x34, 0xF2
  EXPECT_EQ(Enhance::rescaledSample(0xF234, r), 0x234);
  r.pixelRepresentation = 1;
  EXPECT_EQ(Enhance::rescaledSample(0x0FFF, r), -1);
  EXPECT_EQ(Enhance::rescaledSample(0x0800, r), -2048);
  r.slope = 2;
  r.intercept = -10;
  EXPECT_EQ(Enhance::rescaledSample(0x0FFF, r), -12);
  EXPECT_EQ(Enhance::rescaledSample(3, r), -4);
}

// Signed samples must keep their order: the most negative value becomes the
// darkest, not the brightest.
TEST(EnhanceRescale, SignedSamplesAreShiftedIntoTheUnsignedRange) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    float slope, intercept;
  } cases[] = {
      {"plain", {-1000, -1, 0, 1, 2000}, 1, 0},
      {"rescaled", {-300, -20, 0, 7, 100}, 2, -50},
      {"negative intercept on unsigned range", {0, 10, 20, 30, 40}, 1, -1024},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> raw;
    for (int16_t s : c.samples) raw.push_back(static_cast<uint16_t>(s));
    _DCMDataStruct r = record16(raw);
    r.pixelRepresentation = 1;
    r.slope = c.slope;
    r.intercept = c.intercept;
    double min = 0, max = 0;
    // min and max receive the range of the output; min must be 0 because the lowest sample is
    // moved there.
    ASSERT_TRUE(Enhance::RescalePixelData(&r, &min, &max)) << c.name;
    const std::vector<uint16_t> out = values16(r);
    EXPECT_EQ(out.front(), 0) << c.name;
    EXPECT_EQ(min, 0) << c.name;
    for (std::size_t i = 1; i < out.size(); ++i) {
      // Each output is the rescaled distance from the first, lowest sample, so the intercept
      // cancels. In the rescaled case, -20 gives (-20 + 300) * 2 = 560, and the last sample also
      // sets max.
      const double expected = (c.samples[i] - c.samples[0]) * static_cast<double>(c.slope);
      EXPECT_EQ(out[i], expected) << c.name << " sample " << i;
    }
    EXPECT_EQ(max, out.back()) << c.name;
  }
}

// 4096 distinct values from 100 to 4195, plus one more 100 at the end. The lowest value maps to 0
// wherever it occurs, the highest (index 4095) maps to 65535, and every step of the ramp rises
// strictly; the loop stops before the repeated 100.
TEST(EnhanceEqualize, SixteenBitRangeSpreadsOverTheWholeScale) {
  std::vector<uint16_t> v;
  for (int x = 100; x <= 4195; ++x) v.push_back(static_cast<uint16_t>(x));
  v.push_back(100);
  _DCMDataStruct r = record16(v);
  Enhance enhance(&r);
  const std::vector<uint16_t> out = values16(r);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out.back(), 0);
  EXPECT_EQ(out[4195 - 100], 65535);
  for (std::size_t i = 1; i + 1 < out.size(); ++i) EXPECT_LT(out[i - 1], out[i]) << i;
}

// Each 8-bit value appears once, so equalisation keeps 0 and 255 at the ends and every neighbour
// rising strictly.
TEST(EnhanceEqualize, EightBitFullRange) {
  std::vector<uint8_t> v;
  for (int x = 0; x < 256; ++x) v.push_back(static_cast<uint8_t>(x));
  _DCMDataStruct r = record8(v);
  Enhance enhance(&r);
  EXPECT_EQ(r.buffer[0], 0);
  EXPECT_EQ(r.buffer[255], 255);
  for (int x = 1; x < 256; ++x) EXPECT_LT(r.buffer[x - 1], r.buffer[x]) << x;  // 128 and up like the rest
}

// A single repeated value has no spread, and every sample must become 0.
TEST(EnhanceEqualize, UniformVolumeBecomesZero) {
  _DCMDataStruct r = record16({700, 700, 700, 700});
  Enhance enhance(&r);
  EXPECT_EQ(values16(r), std::vector<uint16_t>({0, 0, 0, 0}));
}

// The constructor fuses both passes; it must give what the two passes give.
TEST(EnhanceEqualize, FusedPassesAgreeWithTheStepwisePasses) {
  std::vector<uint16_t> v;
  // The multiplier scatters values over 0..4095, and bits 12 and 13 are set for two samples in
  // three, so masking to the 12 stored bits also takes part.
  for (int i = 0; i < 5000; ++i) v.push_back(static_cast<uint16_t>((i * 7919) % 4096 | ((i % 3) << 12)));
  _DCMDataStruct a = record16(v, 12), b = record16(v, 12);
  a.pixelRepresentation = b.pixelRepresentation = 1;
  a.slope = b.slope = 1.5f;
  a.intercept = b.intercept = 20;
  Enhance fused(&a);
  double min = 0, max = 0;
  ASSERT_TRUE(Enhance::RescalePixelData(&b, &min, &max));
  Enhance::EqualizeHistogram16(&b, min, max);
  // Compared byte for byte: the constructor must match RescalePixelData followed by
  // EqualizeHistogram16 with the min and max it returned.
  EXPECT_EQ(a.buffer, b.buffer);
}

TEST(EnhanceEqualize, UnsupportedVolumesAreLeftAlone) {
  _DCMDataStruct r32 = testdata::VolumeBuilder(2, 1, 1)
                           .type(DATA_32BIT)
                           .bytes([](std::size_t i) { return static_cast<uint8_t>(i + 1); })
                           .build();
  // A 32-bit record is not equalised, so its eight bytes stay 1 to 8 as built.
  Enhance e32(&r32);
  EXPECT_EQ(r32.buffer, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));

  _DCMDataStruct r = record16({1, 2, 3});
  // An 8-bit allocation on a 16-bit record matches no handled size; the constructor prints the
  // message and leaves the samples as they were.
  r.bitsAllocated = 8;
  testing::internal::CaptureStdout();
  Enhance e(&r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No matchable data size\n");
  EXPECT_EQ(values16(r), std::vector<uint16_t>({1, 2, 3}));
}

// A signed series through import and enhancement: the order of the
// anatomy's values survives.
TEST(EnhanceEqualize, SignedSeriesKeepsTheOrderOfItsValues) {
  // A 5 x 6 x 7 gradient is written as a signed enhanced multi-frame series with slope 2 and
  // intercept -7 and read back through Import. The record must carry that slope, intercept and
  // pixelRepresentation 1 before enhancement.
  dicomfixture::Anatomy a = dicomfixture::makeGradient(5, 6, 7, 1, 1, 1, 3000);
  dicomfixture::Layout l;
  l.format = dicomfixture::Format::EnhancedMultiFrame;
  l.isSigned = true;
  l.signedOffset = 1500;  // raw samples -1500 .. 1500
  l.writeRescale = true;
  l.slope = 2;
  l.intercept = -7;
  const std::string path = testpaths::scratchDir("EnhanceSigned") + "/signed.dcm";
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
  Import import(path);
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  _DCMDataStruct& r = *import.getDataStruct();
  EXPECT_FLOAT_EQ(r.slope, 2);
  EXPECT_FLOAT_EQ(r.intercept, -7);
  EXPECT_EQ(r.pixelRepresentation, 1);
  Enhance enhance(&r);
  const std::vector<uint16_t> out = values16(r);
  // For each pair of neighbours along the first anatomy axis, both voxels are located through
  // fixedLayoutVoxel and DCMData_voxelIndex. The enhanced values must order like the anatomy's;
  // equal neighbours are not checked.
  for (int k = 0; k < 7; ++k)
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i + 1 < 5; ++i) {
        const dicomfixture::Voxel p = dicomfixture::fixedLayoutVoxel(i, j, k);
        const dicomfixture::Voxel q = dicomfixture::fixedLayoutVoxel(i + 1, j, k);
        const uint16_t vp = out[DCMData_voxelIndex(r, p.x, p.y, p.z)];
        const uint16_t vq = out[DCMData_voxelIndex(r, q.x, q.y, q.z)];
        if (a.at(i, j, k) < a.at(i + 1, j, k)) {
          EXPECT_LT(vp, vq);
        } else if (a.at(i, j, k) > a.at(i + 1, j, k)) {
          EXPECT_GT(vp, vq);
        }
      }
}

// ---- histogram ------------------------------------------------------------------------

TEST(PreprocessingHistogram, CountsScaledBySpread) {
  // 500 zeros, 300 samples of 10 and 200 of 200. There are maxScalarValue + 1 = 201 bins. Value 0
  // gets 0 despite its 500 samples, the 300 tens give 1, and the 200 samples of 200 give 200 /
  // 300, so counts are taken relative to the 300 of the fullest non-zero bin.
  std::vector<uint8_t> v(1000, 0);
  for (int i = 500; i < 800; ++i) v[i] = 10;
  for (int i = 800; i < 1000; ++i) v[i] = 200;
  _DCMDataStruct r = record8(v);
  Preprocessing p(&r);
  EXPECT_EQ(r.maxScalarValue, 200);
  ASSERT_EQ(r.histogram.size(), 201u);
  EXPECT_FLOAT_EQ(r.histogram[0], 0.0f);
  EXPECT_FLOAT_EQ(r.histogram[10], 1.0f);
  EXPECT_FLOAT_EQ(r.histogram[200], 200.0f / 300.0f);
  EXPECT_FLOAT_EQ(r.histogram[11], 0.0f);
}

TEST(PreprocessingHistogram, EqualBinsAreGuarded) {
  // Bins 1 to 3 each hold two samples, and each must come out as the finite value 1.
  _DCMDataStruct r = record16({0, 1, 2, 3, 1, 2, 3});  // bins 1..3 hold the same count
  Preprocessing p(&r);
  EXPECT_EQ(r.maxScalarValue, 3);
  ASSERT_EQ(r.histogram.size(), 4u);
  for (int b = 1; b <= 3; ++b) {
    EXPECT_TRUE(std::isfinite(r.histogram[b]));
    EXPECT_FLOAT_EQ(r.histogram[b], 1.0f);
  }
}

TEST(PreprocessingHistogram, SixteenBitFullRangeAndUnsupportedVolumes) {
  // A sample of 65535 needs 65536 bins, one for each value from 0 to 65535.
  _DCMDataStruct r = record16({0, 65535, 12});
  Preprocessing p(&r);
  EXPECT_EQ(r.maxScalarValue, 65535);
  EXPECT_EQ(r.histogram.size(), 65536u);

  // An empty 16-bit record and a float record get no histogram, and maxScalarValue keeps the
  // new-record value -1000.
  _DCMDataStruct empty;
  empty.dataType = DATA_16BIT;
  Preprocessing pe(&empty);
  EXPECT_EQ(empty.maxScalarValue, -1000);
  EXPECT_TRUE(empty.histogram.empty());

  _DCMDataStruct f =
      testdata::VolumeBuilder(1, 1, 1).type(DATA_FLOAT).values([](int, int, int) { return 1.0; }).build();
  // 1.0f in IEEE 754 single precision, little-endian; the assert pins the bytes the builder
  // produced.
  ASSERT_EQ(f.buffer, std::vector<uint8_t>({0, 0, 128, 63}));
  Preprocessing pf(&f);
  EXPECT_EQ(f.maxScalarValue, -1000);
  EXPECT_TRUE(f.histogram.empty());
}

}  // namespace
