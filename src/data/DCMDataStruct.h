// The volume record: one 3D image with its spacing, DICOM metadata, voxels,
// per-voxel control tags and the values derived from the voxels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/LargeBuffer.h"

enum DataType { DATA_8BIT = 0, DATA_16BIT = 1, DATA_32BIT = 2, DATA_FLOAT = 3, DATA_DOUBLE = 4, DATA_UNKNOWN = 5 };

// Bytes per element of the voxel buffer for a data type (DATA_UNKNOWN counts
// as one byte, 16-bit floats are stored in 4 bytes).
std::size_t DataType_elementSize(DataType type);
// True for the types the renderer, the enhancement and the tools handle.
bool DataType_isDisplayable(DataType type);
// A data type from its stored integer value; false for values out of range.
bool DataType_fromInt(int value, DataType* type);
const char* DataType_name(DataType type);

struct _DCMDataStruct {
  std::string directory;
  std::string path;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  float dx = 0.0f;
  float dy = 0.0f;
  float dz = 0.0f;
  float location = 0.0f;
  float intercept = 0.0f;
  float slope = 1.0f;
  float normalizedExtent[4] = {0, 0, 0, 0};
  float inverseExtent[4] = {0, 0, 0, 0};
  float halfExtent[3] = {0, 0, 0};
  float origin[3] = {0, 0, 0};
  float rowDirection[3] = {0, 0, 0};
  float columnDirection[3] = {0, 0, 0};
  float sliceDirection[3] = {0, 0, 0};
  uint16_t bitsAllocated = 0;
  uint16_t bitsStored = 0;
  uint16_t highBit = 0;
  uint16_t pixelRepresentation = 0;
  uint16_t numberOfSlices = 0;
  // Length of buffer in bytes. 64-bit so that large volumes cannot overflow it.
  int64_t bufferLength = 0;
  LargeBytes buffer;
  // Four tag bytes per voxel (channel k of voxel v is byte 4*v + k).
  LargeBytes controlVolume;
  int32_t maxDistanceTransform = 0;
  int32_t maxScalarValue = -1000;
  std::vector<float> histogram;
  DataType dataType = DATA_UNKNOWN;
  // The values of the file for the stored samples, before the enhancement:
  // value = sample * valueScale + valueOffset (an import that maps another
  // sample type onto 16 bits sets them; DICOM rescales stay in slope and
  // intercept).
  double valueScale = 1.0;
  double valueOffset = 0.0;
  // The value of the file for each sample value of the enhanced volume
  // (256 or 65536 entries; where several file values became one sample, the
  // lowest); empty when it is not known (then a sample is its own value).
  std::vector<double> fileValues;
  // The unit of the file's values ("HU", "BQML"), empty when the file names
  // none; it belongs to fileValues (read-outs show it only beside them).
  std::string valueUnit;
  std::string patientName;
  std::string serieUID;
  std::string serieDescription;
};

// The one place that derives sizes from a record: element size of its data
// type, voxel count (bufferLength / element size) and control-volume bytes
// (four per voxel).
std::size_t DCMData_elementSize(const _DCMDataStruct& data);
int64_t DCMData_voxelCount(const _DCMDataStruct& data);
int64_t DCMData_controlVolumeSize(const _DCMDataStruct& data);
// Voxel index of (x, y, z): x + width * (y + height * z).
inline int64_t DCMData_voxelIndex(const _DCMDataStruct& d, int x, int y, int z) {
  return static_cast<int64_t>(x) +
         static_cast<int64_t>(d.width) * (static_cast<int64_t>(y) + static_cast<int64_t>(d.height) * z);
}
// Recomputes normalizedExtent, inverseExtent and halfExtent from the
// dimensions and spacing. Leaves them zero for an empty volume.
void DCMData_computeExtents(_DCMDataStruct& data);
// Count of every value of the first `voxels` samples of an 8-bit (256 bins)
// or 16-bit (65536 bins) volume (never past the end of its buffer); false,
// with no counts, for the other types.
bool DCMData_countValues(const _DCMDataStruct& data, int64_t voxels, std::vector<uint64_t>& counts);
// The value of the file a sample of the (enhanced) volume stands for:
// fileValues[sample] when the table holds it, else the sample itself.
double DCMData_fileValue(const _DCMDataStruct& data, int sample);
// A unit as the read-outs may show it: trimmed of spaces and NULs, at most
// DCMData_kUnitLength printable ASCII characters; empty otherwise (no unit
// rather than a wrong one).
constexpr std::size_t DCMData_kUnitLength = 16;
std::string DCMData_cleanUnit(const std::string& text);
// A value read-out: `valueText` followed by the record's unit when it has
// one and the value came from its fileValues table.
std::string DCMData_readOut(const _DCMDataStruct* data, const std::string& valueText);
// The fileValues table as text kept beside a project ("NyraValues 1", the
// count, one value a line, each read back exactly; "NyraValues 2" adds a
// "Unit" line before the count when the record has a unit); empty when the
// record has no table.
std::string DCMData_writeFileValues(const _DCMDataStruct& data);
// Reads such a text for a record of `type`: 256 entries for 8-bit and 65536
// for 16-bit volumes, finite and rising (or equal), a valid unit; false with
// a message (and `values` and `unit` unchanged) otherwise. `unit` receives
// the unit (empty for version 1).
bool DCMData_parseFileValues(const std::string& text, DataType type, std::vector<double>* values, std::string* error,
                             std::string* unit = nullptr);
// Allocates a zeroed control volume of the size the buffer asks for.
void DCMData_allocateControlVolume(_DCMDataStruct& data);
// Releases the three arrays and zeroes the sizes (the record as created).
void DCMData_reset(_DCMDataStruct& data);
