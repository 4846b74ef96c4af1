// Samples of every stored type mapped onto the range the views, the
// enhancement and the tools work in: unsigned 8-bit volumes stay as they
// are, everything else (signed, 32-bit, floating point, rescaled) becomes
// unsigned 16-bit, linearly, with the mapping kept so that a read-out can
// give back the value the file holds.
#pragma once

#include <cstdint>
#include <string>

#include "data/DCMDataStruct.h"

enum SampleKind {
  SAMPLE_U8,
  SAMPLE_I8,
  SAMPLE_U16,
  SAMPLE_I16,
  SAMPLE_U32,
  SAMPLE_I32,
  SAMPLE_F32,
  SAMPLE_F64,
};

// Bytes of one sample of a kind.
int Samples_size(SampleKind kind);

// How stored samples relate to the values of the file.
struct SampleMapping {
  DataType type = DATA_8BIT;  // DATA_8BIT or DATA_16BIT
  // value = stored * scale + offset
  double scale = 1.0, offset = 0.0;
  // Every value of the file is represented exactly (integer values spanning
  // at most 65536 steps); false when they were quantised.
  bool exact = true;
  // Samples that are no number or infinite (stored as 0).
  int64_t nonFinite = 0;
  // Smallest and largest finite value (0 when there is none).
  double min = 0.0, max = 0.0;
};

// Maps `count` samples of `kind` (host byte order) at `src`, each first
// rescaled to value = sample * slope + intercept, into `out` (resized):
// unsigned 8-bit samples without a rescale are copied; integer values that
// span at most 65536 steps are shifted into 0..65535 (exact); anything else
// is spread linearly over 0..65535. Throws only std::bad_alloc.
void Samples_map(SampleKind kind, const uint8_t* src, int64_t count, double slope, double intercept, LargeBytes& out,
                 SampleMapping* mapping);

// Maps the voxels of a record of 32-bit or floating-point samples (`kind`
// SAMPLE_U32 or SAMPLE_I32 for DATA_32BIT, SAMPLE_F32 for DATA_FLOAT,
// SAMPLE_F64 for DATA_DOUBLE), rescaled by its slope and intercept, onto
// unsigned 16 bits with Samples_map: the record becomes a 16-bit one with
// an identity rescale and keeps the mapping in valueScale and valueOffset.
// Other records are left alone (false). Throws only std::bad_alloc.
bool Samples_mapRecord(_DCMDataStruct& record, SampleKind kind);

// A value of the file for a stored sample, as text with at most six
// significant digits ("-1024", "0.25", "3.1e+04").
std::string Samples_valueText(double value);
