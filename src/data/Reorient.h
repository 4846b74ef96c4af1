// Reorientation of a volume into the fixed axis layout every importer hands
// on: x (width) towards posterior, y (height) towards superior, z (depth)
// towards the patient's left, in the patient axes of DICOM (+X left,
// +Y posterior, +Z superior). Each stored axis goes to the fixed axis its
// direction vector is dominated by, mirrored when it runs against it; the
// volume is never resampled, so oblique acquisitions snap to the nearest
// axis. The DICOM and NIfTI importers both land their volumes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/DCMDataStruct.h"

// How the stored axes (columns, rows, slices) map onto the fixed layout.
struct ReorientPlan {
  int dominant[3];   // patient axis (0 X, 1 Y, 2 Z) of each stored axis
  bool flip[3];      // the stored axis runs against its patient axis
  int newAxis[3];    // fixed axis (0 x, 1 y, 2 z) each stored axis becomes
  bool moveFlip[3];  // the voxels are mirrored along the stored axis
};

// The axis (0, 1, 2) of the largest component of v; ties go to the later axis.
int Reorient_dominantAxis(const float v[3]);

// The plan for the row, column and slice direction vectors; false when two
// of them share a dominant axis (too oblique to be put into the layout).
// With `movable` false only the direction signs are planned (nothing moves).
bool Reorient_plan(const float* const vectors[3], bool movable, ReorientPlan& plan);

// Offsets into a stored volume of dimensions oldDims for the new axes of a
// plan: offsets[m][t] is where the voxel at position t of new axis m starts
// (in elements), the stored slice z lying at slot slots[z] (empty: z).
// nd receives the new dimensions.
void Reorient_offsets(const ReorientPlan& plan, const int oldDims[3], const std::vector<int>& slots, int nd[3],
                      std::vector<int64_t> offsets[3]);

// Corrects the direction signs of a record for its plan (the stored slice
// direction is its sliceDirection, or rowDirection x columnDirection when
// that is zero) and stores the slice direction; false, changing nothing,
// when the plan cannot be made.
bool Reorient_directions(_DCMDataStruct* record, bool movable, ReorientPlan& plan);

// Dimensions and spacings of a record moved as its plan moves its voxels.
void Reorient_dimensions(_DCMDataStruct* record, const ReorientPlan& plan);

// dst[x sx + y sy + z sz] = src[offsets[0][x] + offsets[1][y] + offsets[2][z]]
// for elements of es bytes (1, 2, 4 or 8), (sx, sy, sz) the destination strides.
void Reorient_gather(std::size_t es, const uint8_t* src, uint8_t* dst, const int nd[3], const int64_t dstStride[3],
                     const std::vector<int64_t>* offsets);

// Reorders the planes of a volume of dimensions nd along its axis m: plane t
// takes what plane from[t] held. In place, with a buffer of one line of planes.
void Reorient_permutePlanes(uint8_t* data, const int nd[3], int m, std::size_t es, const std::vector<int>& from);

// Puts a record into the fixed layout, mirroring and permuting its voxels
// (8- and 16-bit volumes). The stored slice z is found at slot sliceSlots[z] of
// the buffer (empty: slot z). Direction signs are corrected. Returns false,
// leaving the record unchanged, when the three dominant axes are not a
// permutation of the patient axes.
bool Reorient_volume(_DCMDataStruct* record, const std::vector<int>& sliceSlots = std::vector<int>());
