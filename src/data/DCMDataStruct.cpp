#include "data/DCMDataStruct.h"

#include <algorithm>

std::size_t DataType_elementSize(DataType type) {
  switch (type) {
    case DATA_8BIT: return 1;
    case DATA_16BIT: return 2;
    case DATA_32BIT: return 4;
    case DATA_FLOAT: return 4;
    case DATA_DOUBLE: return 8;
    case DATA_UNKNOWN: return 1;
  }
  return 1;
}

bool DataType_isDisplayable(DataType type) { return type == DATA_8BIT || type == DATA_16BIT; }

bool DataType_fromInt(int value, DataType* type) {
  if (value < DATA_8BIT || value > DATA_UNKNOWN) return false;
  *type = static_cast<DataType>(value);
  return true;
}

const char* DataType_name(DataType type) {
  switch (type) {
    case DATA_8BIT: return "DATA_8BIT";
    case DATA_16BIT: return "DATA_16BIT";
    case DATA_32BIT: return "DATA_32BIT";
    case DATA_FLOAT: return "DATA_FLOAT";
    case DATA_DOUBLE: return "DATA_DOUBLE";
    case DATA_UNKNOWN: return "DATA_UNKNOWN";
  }
  return "DATA_UNKNOWN";
}

std::size_t DCMData_elementSize(const _DCMDataStruct& data) { return DataType_elementSize(data.dataType); }

int64_t DCMData_voxelCount(const _DCMDataStruct& data) {
  return data.bufferLength / static_cast<int64_t>(DCMData_elementSize(data));
}

int64_t DCMData_controlVolumeSize(const _DCMDataStruct& data) { return 4 * DCMData_voxelCount(data); }

void DCMData_computeExtents(_DCMDataStruct& d) {
  const float ext[3] = {d.width * d.dx, d.height * d.dy, d.depth * d.dz};
  const float largest = std::max(ext[0], std::max(ext[1], ext[2]));
  for (int i = 0; i < 3; ++i) {
    const bool valid = largest > 0.0f && ext[i] > 0.0f;
    d.normalizedExtent[i] = valid ? ext[i] / largest : 0.0f;
    d.inverseExtent[i] = valid ? largest / ext[i] : 0.0f;
    d.halfExtent[i] = d.normalizedExtent[i] * 0.5f;
  }
  d.normalizedExtent[3] = 0.0f;
  d.inverseExtent[3] = 0.0f;
}

void DCMData_allocateControlVolume(_DCMDataStruct& data) {
  data.controlVolume.assign(static_cast<std::size_t>(DCMData_controlVolumeSize(data)), 0);
}

void DCMData_reset(_DCMDataStruct& data) { data = _DCMDataStruct(); }
