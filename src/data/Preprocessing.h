// Values derived from the voxels of a loaded volume: the largest value and
// the normalised value histogram the transfer-function editor shows.
#pragma once

#include "data/DCMDataStruct.h"

class Preprocessing {
 public:
  // Computes maxScalarValue and histogram of the record (one pass).
  explicit Preprocessing(_DCMDataStruct* record);
  ~Preprocessing() = default;

  // Largest voxel value of an 8- or 16-bit volume, -1000 for other types and
  // for an empty volume; stored in maxScalarValue.
  int FindMaxScalarValue(_DCMDataStruct* record);
  // maxScalarValue + 1 bins, bin 0 zero, the others scaled so that the
  // spread between the emptiest and the fullest bin is 1. An empty or
  // undisplayable volume gets no bins.
  void Compute1DHistogram(_DCMDataStruct* record);

 private:
  _DCMDataStruct* data;
};
