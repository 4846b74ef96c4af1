// NIfTI fixtures: an anatomy (see DicomFixture.h: index i towards the
// patient's left, j posterior, k superior) written as a NIfTI file whose
// stored axes are any permutation of the patient axes, each running either
// way, with the affine (sform or qform) that says so. Written through the
// NIfTI reference library, so every variant (NIfTI-1 or -2, .nii, .nii.gz,
// .hdr/.img, any data type) is a file other readers accept.
#pragma once

#include <string>
#include <vector>

#include "DicomFixture.h"

namespace niftifixture {

enum class Transform { Sform, Qform, None };

struct Layout {
  // Patient axis (0 X left, 1 Y posterior, 2 Z superior) of the stored
  // axes i, j, k, and +1 where the stored index runs along that axis, -1
  // where it runs against it. The default is the usual RAS+ storage
  // (i towards the right, j anterior, k superior).
  int axisOf[3] = {0, 1, 2};
  int sign[3] = {-1, -1, 1};
  int version = 1;    // 1 or 2
  bool pair = false;  // .hdr/.img instead of .nii (the path names the .hdr)
  int datatype = 2;   // NIfTI data type code
  // Stored = (value - inter) / slope when slope is not 0 (rounded for integer types).
  double slope = 0, inter = 0;
  Transform transform = Transform::Sform;
  int volumes = 1;     // more than 1: a 4D file; volume t holds value + t
  int spaceUnits = 2;  // NIFTI_UNITS_MM; 1 metres, 3 micrometres
};

// Writes `a` at `path` (.nii, .nii.gz, or .hdr / .hdr.gz with a pair).
bool write(const dicomfixture::Anatomy& a, const Layout& layout, const std::string& path, std::string* error = nullptr);
// The same with floating-point values (value of anatomy voxel n is values[n]).
bool writeValues(const dicomfixture::Anatomy& shape, const std::vector<double>& values, const Layout& layout,
                 const std::string& path, std::string* error = nullptr);

// The 48 layouts: 6 axis orders x 8 sign combinations.
std::vector<Layout> allLayouts();

}  // namespace niftifixture
