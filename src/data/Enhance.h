// Intensity enhancement of an imported volume: the stored bits are masked
// (and sign-extended for signed samples), the rescale slope and intercept
// applied and the values shifted into the element range; then the histogram
// is equalised so that the values spread over the whole element range.
#pragma once

#include <cstdint>
#include <vector>

#include "data/DCMDataStruct.h"

class Enhance {
 public:
  // Rescales and equalises 8- and 16-bit volumes in place, and fills the
  // record's fileValues so that read-outs can show the values of the file;
  // other data types are left alone (they have no value range to equalise
  // over).
  explicit Enhance(_DCMDataStruct* record);

  // Rescale pass. Writes the rescaled values in place and their smallest and
  // largest value. Returns false (buffer untouched) for data types other
  // than 8 and 16 bits and for a 16-bit volume with an unsupported
  // Bits Allocated ("No matchable data size").
  static bool RescalePixelData(_DCMDataStruct* record, double* min, double* max);
  // Histogram equalisation over [min, max] into 0..255 (8 bits) or
  // 0..2^bitsAllocated-1 (16 bits). Return 1.
  static int EqualizeHistogram8(_DCMDataStruct* record, double min, double max);
  static int EqualizeHistogram16(_DCMDataStruct* record, double min, double max);

  // The value one raw sample takes after the rescale, before the shift into
  // the element range (sign extension from Bits Stored, slope, intercept,
  // truncation toward zero).
  static int64_t rescaledSample(uint32_t raw, const _DCMDataStruct& record);
  // The value of the file one raw sample stands for: sign extension from
  // Bits Stored, slope and intercept (not truncated), then the mapping of an
  // import that moved other sample types onto 16 bits.
  static double fileValue(uint32_t raw, const _DCMDataStruct& record);
};
