// Volume records made in memory for tests, tools and benchmarks.
//
// One builder for every record a test needs: its size, spacing and sample
// type, its samples (by voxel or by byte), its tags, and what the program
// derives from a loaded record (extents, largest value, histogram),
// optionally after the enhancement every import gets. Fields left alone keep
// the values of a fresh record, so a test states only what it relies on:
//
//   _DCMDataStruct v = testdata::VolumeBuilder(10, 20, 30)
//                          .spacing(1, 1, 2)
//                          .type(DATA_16BIT)
//                          .values([](int x, int y, int z) { return x + y + z; })
//                          .controlVolume()
//                          .extents()
//                          .build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "data/DCMDataStruct.h"

namespace testdata {

class VolumeBuilder {
 public:
  // Value of voxel (x, y, z), stored in the record's sample type.
  using VoxelValue = std::function<double(int x, int y, int z)>;
  // Byte i of an array (voxel buffer or control volume).
  using ByteValue = std::function<uint8_t(std::size_t i)>;

  // A width x height x depth volume of 1 mm voxels and 8-bit samples, all 0.
  VolumeBuilder(int width, int height, int depth);

  VolumeBuilder& spacing(float dx, float dy, float dz);
  // The sample type; the bits allocated and stored follow it (8, 16, 32,
  // 32, 64; the high bit one below) unless bits() says otherwise.
  VolumeBuilder& type(DataType type);
  VolumeBuilder& bits(int allocated, int stored, int highBit);
  VolumeBuilder& rescale(float slope, float intercept);
  VolumeBuilder& names(const std::string& patient, const std::string& description, const std::string& seriesUID);

  // The samples, voxel by voxel (integers are cut to the type's width and
  // stored little-endian, as the record holds them).
  VolumeBuilder& values(VoxelValue value);
  // The voxel buffer, byte by byte (instead of values()).
  VolumeBuilder& bytes(ByteValue byte);
  // A zeroed control volume of four bytes a voxel, whatever the sample type.
  VolumeBuilder& controlVolume();
  // The control volume a loaded record holds: four bytes a voxel for 8- and
  // 16-bit samples (byte i = tag(i), or zeros), none for the other types.
  VolumeBuilder& tags(ByteValue tag = nullptr);

  // The enhancement every import gets (rescale and equalisation).
  VolumeBuilder& enhanced();
  // Extents from the dimensions and spacing.
  VolumeBuilder& extents();
  // The largest sample as maxScalarValue (at least 1: the renderer and the
  // editor divide by it).
  VolumeBuilder& largestValue();
  // What every loaded record gets before it is drawn: extents, largest
  // value and histogram.
  VolumeBuilder& prepared();

  _DCMDataStruct build() const;

 private:
  _DCMDataStruct shape;
  bool bitsGiven = false;
  VoxelValue voxelValue;
  ByteValue byteValue;
  bool withControlVolume = false;
  bool withTags = false;
  ByteValue tagValue;
  bool enhance = false;
  bool withExtents = false;
  bool withLargestValue = false;
  bool prepare = false;
};

}  // namespace testdata
