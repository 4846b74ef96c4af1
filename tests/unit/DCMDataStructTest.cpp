/*
 * Checks the free functions over the _DCMDataStruct record: voxel counts and tag-array sizes
 * derived from dataType and bufferLength, extents normalised by physical size, the defaults of a
 * new record and what DCMData_reset clears, and turning stored integers into a DataType.
 */
#include <gtest/gtest.h>

#include "data/DCMDataStruct.h"

namespace {

// One row: a type and a buffer length in bytes, the voxel count expected from them, and the
// tag-array size, which in every row is four bytes per voxel.
struct SizeCase {
  DataType type;
  int64_t bufferLength;
  int64_t voxels;
  int64_t controlBytes;
};

TEST(VolumeRecord, SizesFollowTheDataType) {
  // Bytes per voxel are 1, 2, 4, 4 and 8 for 8-bit, 16-bit, 32-bit, float and double, and the
  // division truncates, so 401 float bytes give 100 voxels. An unknown type counts one voxel per
  // byte.
  const SizeCase cases[] = {
      {DATA_8BIT, 1000, 1000, 4000}, {DATA_16BIT, 13107200, 6553600, 26214400},  // 256 x 256 x 100 16-bit voxels
      {DATA_32BIT, 400, 100, 400},   {DATA_FLOAT, 401, 100, 400},
      {DATA_DOUBLE, 800, 100, 400},  {DATA_UNKNOWN, 7, 7, 28},
  };
  for (const auto& c : cases) {
    _DCMDataStruct d;
    d.dataType = c.type;
    d.bufferLength = c.bufferLength;
    EXPECT_EQ(DCMData_voxelCount(d), c.voxels) << DataType_name(c.type);
    EXPECT_EQ(DCMData_controlVolumeSize(d), c.controlBytes) << DataType_name(c.type);
  }
}

TEST(VolumeRecord, ExtentsNormaliseToTheLongestAxis) {
  _DCMDataStruct d;
  d.width = 100;
  d.height = 50;
  d.depth = 20;
  d.dx = 1.0f;
  d.dy = 1.0f;
  d.dz = 2.5f;  // physical 100 x 50 x 50 mm
  // The longest physical axis becomes 1 and the others its fraction; inverseExtent is the
  // reciprocal (0.5 gives 2) and halfExtent half of it (0.5 gives 0.25).
  DCMData_computeExtents(d);
  EXPECT_FLOAT_EQ(d.normalizedExtent[0], 1.0f);
  EXPECT_FLOAT_EQ(d.normalizedExtent[1], 0.5f);
  EXPECT_FLOAT_EQ(d.normalizedExtent[2], 0.5f);
  EXPECT_FLOAT_EQ(d.inverseExtent[1], 2.0f);
  EXPECT_FLOAT_EQ(d.halfExtent[2], 0.25f);

  _DCMDataStruct empty;
  DCMData_computeExtents(empty);
  EXPECT_EQ(empty.inverseExtent[0], 0.0f);  // no division by zero
}

TEST(VolumeRecord, NewRecordIsEmptyAndResetReleasesArrays) {
  _DCMDataStruct d;
  EXPECT_EQ(d.maxScalarValue, -1000);
  EXPECT_EQ(d.slope, 1.0f);
  d.dataType = DATA_16BIT;
  d.width = d.height = d.depth = 4;
  d.bufferLength = 4 * 4 * 4 * 2;
  d.buffer.assign(d.bufferLength, 7);
  // 64 voxels of 16-bit data with four tag bytes each make 256.
  DCMData_allocateControlVolume(d);
  EXPECT_EQ(d.controlVolume.size(), 256u);
  DCMData_reset(d);
  EXPECT_TRUE(d.buffer.empty());
  EXPECT_TRUE(d.controlVolume.empty());
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.bufferLength, 0);
}

TEST(VolumeRecord, DataTypeFromStoredValue) {
  DataType t = DATA_8BIT;
  EXPECT_TRUE(DataType_fromInt(1, &t));
  EXPECT_EQ(t, DATA_16BIT);
  // 1 maps to DATA_16BIT; 6 and -1 are refused.
  EXPECT_FALSE(DataType_fromInt(6, &t));
  EXPECT_FALSE(DataType_fromInt(-1, &t));
  EXPECT_TRUE(DataType_isDisplayable(DATA_8BIT));
  EXPECT_FALSE(DataType_isDisplayable(DATA_32BIT));
}

}  // namespace
