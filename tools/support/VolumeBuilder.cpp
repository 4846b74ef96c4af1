/*
 * Builds in-memory volume records for tests: the constructor and the chained setters only record
 * choices in a template record and flags, and build() copies that template, sizes and zero-fills
 * its buffer, fills the samples, then runs the requested derivations in a fixed order. Samples
 * come either from a per-voxel callback, written through storeSample in the record's sample type,
 * or from a per-byte callback; setting one clears the other. Enhancement runs before extents,
 * preparation and the largest value, so those all see enhanced samples.
 */
#include "VolumeBuilder.h"

#include <algorithm>
#include <cstring>

#include "data/VolumeLoad.h"

namespace testdata {

namespace {

// Writes one value at the voxel's byte offset. Integer types go through int64 and are then cut to
// their width, low byte first: 70000 as a 16-bit sample stores 70000 - 65536 = 4464, as bytes
// 0x70, 0x11. Any type not listed, such as 8-bit, keeps only the low byte.
void storeSample(_DCMDataStruct& v, std::size_t voxel, double value) {
  uint8_t* at = v.buffer.data() + voxel * DataType_elementSize(v.dataType);
  switch (v.dataType) {
    case DATA_16BIT: {
      const uint16_t s = static_cast<uint16_t>(static_cast<int64_t>(value));
      at[0] = static_cast<uint8_t>(s & 0xff);
      at[1] = static_cast<uint8_t>(s >> 8);
      break;
    }
    case DATA_32BIT: {
      const uint32_t s = static_cast<uint32_t>(static_cast<int64_t>(value));
      for (int b = 0; b < 4; ++b) at[b] = static_cast<uint8_t>(s >> (8 * b));
      break;
    }
    case DATA_FLOAT: {
      const float f = static_cast<float>(value);
      std::memcpy(at, &f, sizeof f);
      break;
    }
    case DATA_DOUBLE:
      std::memcpy(at, &value, sizeof value);
      break;
    default:
      at[0] = static_cast<uint8_t>(static_cast<int64_t>(value));
  }
}

// Starts at 1, so the result is never below 1. Reads 16-bit samples little-endian and every other
// type as one byte per voxel, so build() calls it only for displayable types.
int largestSample(const _DCMDataStruct& v) {
  int largest = 1;
  const int64_t voxels = DCMData_voxelCount(v);
  for (int64_t i = 0; i < voxels; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const int s = v.dataType == DATA_16BIT ? v.buffer[2 * at] | (v.buffer[2 * at + 1] << 8) : v.buffer[at];
    largest = std::max(largest, s);
  }
  return largest;
}

}  // namespace

VolumeBuilder::VolumeBuilder(int width, int height, int depth) {
  shape.width = width;
  shape.height = height;
  shape.depth = depth;
  shape.dx = shape.dy = shape.dz = 1.0f;
  shape.dataType = DATA_8BIT;
}

VolumeBuilder& VolumeBuilder::spacing(float dx, float dy, float dz) {
  shape.dx = dx;
  shape.dy = dy;
  shape.dz = dz;
  return *this;
}

VolumeBuilder& VolumeBuilder::type(DataType type) {
  shape.dataType = type;
  return *this;
}

VolumeBuilder& VolumeBuilder::bits(int allocated, int stored, int highBit) {
  shape.bitsAllocated = static_cast<uint16_t>(allocated);
  shape.bitsStored = static_cast<uint16_t>(stored);
  shape.highBit = static_cast<uint16_t>(highBit);
  bitsGiven = true;
  return *this;
}

VolumeBuilder& VolumeBuilder::rescale(float slope, float intercept) {
  shape.slope = slope;
  shape.intercept = intercept;
  return *this;
}

VolumeBuilder& VolumeBuilder::names(const std::string& patient, const std::string& description,
                                    const std::string& seriesUID) {
  shape.patientName = patient;
  shape.serieDescription = description;
  shape.serieUID = seriesUID;
  return *this;
}

VolumeBuilder& VolumeBuilder::values(VoxelValue value) {
  voxelValue = std::move(value);
  byteValue = nullptr;
  return *this;
}

VolumeBuilder& VolumeBuilder::bytes(ByteValue byte) {
  byteValue = std::move(byte);
  voxelValue = nullptr;
  return *this;
}

VolumeBuilder& VolumeBuilder::controlVolume() {
  withControlVolume = true;
  return *this;
}

VolumeBuilder& VolumeBuilder::tags(ByteValue tag) {
  withTags = true;
  tagValue = std::move(tag);
  return *this;
}

VolumeBuilder& VolumeBuilder::enhanced() {
  enhance = true;
  return *this;
}

VolumeBuilder& VolumeBuilder::extents() {
  withExtents = true;
  return *this;
}

VolumeBuilder& VolumeBuilder::largestValue() {
  withLargestValue = true;
  return *this;
}

VolumeBuilder& VolumeBuilder::prepared() {
  prepare = true;
  return *this;
}

_DCMDataStruct VolumeBuilder::build() const {
  _DCMDataStruct v = shape;
  const std::size_t element = DataType_elementSize(v.dataType);
  // Without bits(), the bits follow the element size: a 2-byte element gives 16 allocated, 16
  // stored and high bit 15.
  if (!bitsGiven) {
    v.bitsAllocated = v.bitsStored = static_cast<uint16_t>(8 * element);
    v.highBit = static_cast<uint16_t>(v.bitsStored - 1);
  }
  // The first factor is widened to int64 so the product of the three dimensions cannot overflow
  // int.
  const int64_t voxels = int64_t(v.width) * v.height * v.depth;
  v.bufferLength = voxels * static_cast<int64_t>(element);
  v.buffer.assign(static_cast<std::size_t>(v.bufferLength), 0);
  // With neither callback set, the buffer stays all zeros.
  if (byteValue) {
    for (std::size_t i = 0; i < v.buffer.size(); ++i) v.buffer[i] = byteValue(i);
  } else if (voxelValue) {
    for (int z = 0; z < v.depth; ++z)
      for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
          storeSample(v, static_cast<std::size_t>(DCMData_voxelIndex(v, x, y, z)), voxelValue(x, y, z));
  }
  // controlVolume() always allocates; tags() allocates only for displayable types, and fills the
  // bytes only when it was given a callback.
  if (withControlVolume || (withTags && DataType_isDisplayable(v.dataType))) {
    DCMData_allocateControlVolume(v);
    if (withTags && tagValue)
      for (std::size_t i = 0; i < v.controlVolume.size(); ++i) v.controlVolume[i] = tagValue(i);
  }
  // The order matters: extents and preparation must see the enhanced record.
  if (enhance) VolumeLoad_enhance(&v);
  if (withExtents) DCMData_computeExtents(v);
  if (prepare) VolumeLoad_prepare(&v);
  // Runs last, so it replaces any maxScalarValue set by the earlier steps.
  if (withLargestValue && DataType_isDisplayable(v.dataType)) v.maxScalarValue = largestSample(v);
  return v;
}

}  // namespace testdata
