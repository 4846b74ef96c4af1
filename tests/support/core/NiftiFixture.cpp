/*
 * Writes anatomy fixtures as NIfTI images through the nifti2_io library. writeValues builds a
 * nifti_image whose dimensions and spacings follow the layout's axis permutation, gives it an RAS
 * affine as an sform or a qform, and fills the data by mapping each file-order voxel back to its
 * anatomy index, with slope, intercept and rounding applied. It then picks the file type from the
 * version and pair flags and lets the library write it at the path. write widens the anatomy's own
 * values to doubles and delegates; allLayouts lists the 48 permutation and sign combinations.
 */
#include "NiftiFixture.h"

#include <nifti2_io.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace niftifixture {

namespace {

template <typename T>
void store(void* data, int64_t n, double v) {
  static_cast<T*>(data)[n] = static_cast<T>(v);
}

bool isIntegerType(int datatype) { return datatype != NIFTI_TYPE_FLOAT32 && datatype != NIFTI_TYPE_FLOAT64; }

// A datatype code outside these eight cases stores nothing for the voxel.
void put(int datatype, void* data, int64_t n, double v) {
  switch (datatype) {
    case NIFTI_TYPE_UINT8:
      return store<uint8_t>(data, n, v);
    case NIFTI_TYPE_INT8:
      return store<int8_t>(data, n, v);
    case NIFTI_TYPE_UINT16:
      return store<uint16_t>(data, n, v);
    case NIFTI_TYPE_INT16:
      return store<int16_t>(data, n, v);
    case NIFTI_TYPE_UINT32:
      return store<uint32_t>(data, n, v);
    case NIFTI_TYPE_INT32:
      return store<int32_t>(data, n, v);
    case NIFTI_TYPE_FLOAT32:
      return store<float>(data, n, v);
    case NIFTI_TYPE_FLOAT64:
      return store<double>(data, n, v);
  }
}

}  // namespace

bool writeValues(const dicomfixture::Anatomy& a, const std::vector<double>& values, const Layout& l,
                 const std::string& path, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // dims[0] is the rank (4 only for several volumes) and dims[4] the volume count; the three
  // spatial lengths are filled in next.
  int64_t dims[8] = {l.volumes > 1 ? 4 : 3, 1, 1, 1, l.volumes, 1, 1, 1};
  // Stored axis c is as long as the anatomy along patient axis axisOf[c]: with axisOf {1, 2, 0}
  // and n {181, 217, 181}, the file dimensions are 217, 181, 181.
  for (int c = 0; c < 3; ++c) dims[c + 1] = a.n[l.axisOf[c]];
  nifti_image* nim = nifti_make_new_nim(dims, l.datatype, 1);
  if (!nim) return refuse("the library cannot make the image");
  // pixdim is written in the file's space unit, so 1 mm becomes 0.001 for metres and 1000 for
  // micrometres; the affine below keeps millimetres.
  const double unit = l.spaceUnits == 1 ? 0.001 : l.spaceUnits == 3 ? 1000.0 : 1.0;
  double spacing[3];
  for (int c = 0; c < 3; ++c) {
    spacing[c] = a.spacing[l.axisOf[c]];
    nim->pixdim[c + 1] = spacing[c] * unit;
  }
  nim->dx = nim->pixdim[1];
  nim->dy = nim->pixdim[2];
  nim->dz = nim->pixdim[3];
  nim->xyz_units = l.spaceUnits;
  nim->scl_slope = l.slope;
  nim->scl_inter = l.inter;
  // The affine in RAS: stored axis c runs along patient axis axisOf[c]
  // (LPS) with sign[c]; x and y change sign into RAS.
  nifti_dmat44 m;
  std::memset(&m, 0, sizeof m);
  m.m[3][3] = 1;
  const double lpsToRas[3] = {-1, -1, 1};
  for (int c = 0; c < 3; ++c) {
    const int p = l.axisOf[c];
    // Column c has a single non-zero entry, in row p. With the default i (X, sign -1, spacing 1),
    // the entry is -1 * -1 * 1 = 1.
    m.m[p][c] = lpsToRas[p] * l.sign[c] * spacing[c];
    // When the stored index runs against the axis, stored voxel 0 is the anatomy's last voxel: n
    // 181 at spacing 1 puts it at LPS 180, which is RAS -180.
    const double first = l.sign[c] > 0 ? 0.0 : (a.n[p] - 1) * a.spacing[p];
    m.m[p][3] = lpsToRas[p] * first;
  }
  nim->sform_code = nim->qform_code = 0;
  if (l.transform == Transform::Sform) {
    nim->sform_code = 1;
    nim->sto_xyz = m;
  } else if (l.transform == Transform::Qform) {
    nim->qform_code = 1;
    double dx, dy, dz;
    nifti_dmat44_to_quatern(m, &nim->quatern_b, &nim->quatern_c, &nim->quatern_d, &nim->qoffset_x, &nim->qoffset_y,
                            &nim->qoffset_z, &dx, &dy, &dz, &nim->qfac);
    // pixdim[0] carries the qform's handedness factor, as the library reads it back.
    nim->pixdim[0] = nim->qfac;
  }
  std::strncpy(nim->descrip, "nyra test fixture", sizeof nim->descrip - 1);

  const int64_t nx = dims[1], ny = dims[2], nz = dims[3];
  const int64_t volume = nx * ny * nz;
  // File order has f0 fastest, then f1, then the slice f2, then the volume t.
  for (int t = 0; t < l.volumes; ++t)
    for (int64_t f2 = 0; f2 < nz; ++f2)
      for (int64_t f1 = 0; f1 < ny; ++f1)
        for (int64_t f0 = 0; f0 < nx; ++f0) {
          const int64_t f[3] = {f0, f1, f2};
          int p[3];
          for (int c = 0; c < 3; ++c) {
            const int axis = l.axisOf[c];
            // A reversed axis mirrors the index: with a length of 181, file index 0 reads anatomy
            // index 180.
            p[axis] = static_cast<int>(l.sign[c] > 0 ? f[c] : dims[c + 1] - 1 - f[c]);
          }
          double v = values[a.index(p[0], p[1], p[2])] + t;
          // The inverse of the reader's value = stored * slope + inter. For example, with slope 2
          // and inter 10, the value 30 is stored as 10.
          if (l.slope != 0) v = (v - l.inter) / l.slope;
          if (isIntegerType(l.datatype)) v = std::round(v);
          put(l.datatype, nim->data, t * volume + f0 + nx * (f1 + ny * f2), v);
        }

  const bool v2 = l.version == 2;
  // The _2 types write a .hdr/.img pair; the _1 types write a single .nii file.
  nim->nifti_type =
      l.pair ? (v2 ? NIFTI_FTYPE_NIFTI2_2 : NIFTI_FTYPE_NIFTI1_2) : (v2 ? NIFTI_FTYPE_NIFTI2_1 : NIFTI_FTYPE_NIFTI1_1);
  // The library sets the header and image names from this path; a name it does not accept ends the
  // write here, before anything is written.
  if (nifti_set_filenames(nim, path.c_str(), 0, 1) != 0) {
    nifti_image_free(nim);
    return refuse("the library takes no such file name");
  }
  nifti_image_write(nim);
  nifti_image_free(nim);
  return true;
}

bool write(const dicomfixture::Anatomy& a, const Layout& layout, const std::string& path, std::string* error) {
  std::vector<double> values(a.values.begin(), a.values.end());
  return writeValues(a, values, layout, path, error);
}

std::vector<Layout> allLayouts() {
  std::vector<Layout> all;
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : orders)
    for (int s = 0; s < 8; ++s) {
      Layout l;
      for (int c = 0; c < 3; ++c) {
        l.axisOf[c] = o[c];
        // Bit c of s selects sign -1 for stored axis c, so s 0 is all +1 and s 7 all -1; every
        // other Layout field keeps its default.
        l.sign[c] = (s >> c) & 1 ? -1 : 1;
      }
      all.push_back(l);
    }
  return all;
}

}  // namespace niftifixture
