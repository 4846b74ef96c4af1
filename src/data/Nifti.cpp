/*
 * Checks NIfTI-1 and NIfTI-2 files from their raw header bytes before any other reader sees them.
 * Fields decodes fixed-offset values in either byte order, and Nifti_parseHeader picks the version
 * and order from the first four bytes and copies each field into a NiftiHeader. Nifti_readHeader
 * resolves .hdr/.img pairs and reads the header through zlib, which passes uncompressed files
 * through unchanged. Nifti_checkHeader then checks sizes, type, offset, spacing, scaling and the
 * transform, and Nifti_checkDataLength confirms the data file reaches the end of the first volume.
 * Nifti_orientation reuses the same sform and qform helpers to give LPS direction vectors.
 */
#include "data/Nifti.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Bounds on voxel spacing after conversion to millimetres; checkHeader refuses anything outside
// them, which also rules out zero and NaN spacings.
constexpr double kMinSpacing = 0.001;
constexpr double kMaxSpacing = 1000.0;

// Lowercases a copy (ASCII only) for case-insensitive suffix tests; callers keep the original path
// for file lookups so its case is preserved.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Default stream formatting gives six significant digits, so 0.0005 prints as "0.0005" and 1234567
// as "1.23457e+06" in refusal messages.
std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Fields of a header in its own byte order.
class Fields {
 public:
  Fields(const uint8_t* bytes, bool swapped) : p(bytes), swap(swapped) {}
  // Without swap, byte i lands at bits 8i (little-endian); with swap the first byte is the most
  // significant. Bytes 5C 01 00 00 give 348 unswapped and 0x5C010000 swapped. There is no bounds
  // check: the caller must ensure at + n lies within the buffer.
  uint64_t raw(std::size_t at, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      const int shift = swap ? 8 * (n - 1 - i) : 8 * i;
      v |= uint64_t(p[at + i]) << shift;
    }
    return v;
  }
  // The narrowing casts reinterpret the low bits as two's complement, so bytes FF FF read as -1.
  int16_t i16(std::size_t at) const { return static_cast<int16_t>(raw(at, 2)); }
  int32_t i32(std::size_t at) const { return static_cast<int32_t>(raw(at, 4)); }
  int64_t i64(std::size_t at) const { return static_cast<int64_t>(raw(at, 8)); }
  // The bit pattern is copied into a float and then widened to double, which is exact.
  double f32(std::size_t at) const {
    const uint32_t u = static_cast<uint32_t>(raw(at, 4));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double f64(std::size_t at) const {
    const uint64_t u = raw(at, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  // Stops at the first zero byte or after n bytes, whichever comes first. Control bytes below 32
  // become spaces, so a description cannot put newlines or tabs into labels or messages.
  std::string text(std::size_t at, std::size_t n) const {
    std::size_t len = 0;
    while (len < n && p[at + len] != 0) ++len;
    std::string s(reinterpret_cast<const char*>(p + at), len);
    for (char& c : s)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    return s;
  }

 private:
  const uint8_t* p;
  bool swap;
};

// The header size is the first four bytes of both versions, so this one read decides the version
// and byte order.
int32_t headerSizeField(const uint8_t* bytes, bool swapped) { return Fields(bytes, swapped).i32(0); }

// Reads up to n bytes from the start of a (possibly gzip) file.
bool readStart(const std::string& path, std::size_t n, std::vector<uint8_t>* out, std::string* reason) {
  // Clearing first means every failure leaves the output empty.
  out->clear();
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    if (reason) *reason = "the file cannot be opened.";
    return false;
  }
  // The buffer is sized to n for the read and shrunk to the count actually read below. A file
  // shorter than n therefore succeeds with fewer bytes, and callers check the length.
  out->resize(n);
  const int got = gzread(f, out->data(), static_cast<unsigned>(n));
  int code = Z_OK;
  gzerror(f, &code);
  gzclose(f);
  // A read counts as failed on a negative count, or on a zlib error that also cut the read short.
  // A short read with no error is just a short file.
  if (got < 0 || (code != Z_OK && code != Z_STREAM_END && got < static_cast<int>(n))) {
    if (reason) *reason = "the file cannot be read (a damaged compressed stream).";
    out->clear();
    return false;
  }
  out->resize(static_cast<std::size_t>(got));
  return true;
}

bool regularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The 3x3 matrix of column vectors a, b, c is far from singular.
bool independent(const double a[3], const double b[3], const double c[3]) {
  const double det =
      a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  return std::isfinite(det) && std::fabs(det) > 1e-3;
}

// Scales v to unit length in place, so (3, 4, 0) becomes (0.6, 0.8, 0). It returns false and
// leaves v untouched when the length is NaN, infinite or at most 1e-12.
bool normalize(double v[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(std::isfinite(n) && n > 1e-12)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= n;
  return true;
}

// Columns of the sform (directions of i, j, k) and its offset, in RAS.
bool sformAxes(const NiftiHeader& h, double axes[3][3], double offset[3]) {
  // Column c of the srow 3x3 part is the step of index c. Normalizing drops the voxel size, which
  // comes from pixdim instead, so srow column (-2, 0, 0) becomes (-1, 0, 0).
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) axes[c][r] = h.srow[r][c];
    if (!normalize(axes[c])) return false;
  }
  for (int r = 0; r < 3; ++r) {
    offset[r] = h.srow[r][3];
    if (!std::isfinite(offset[r])) return false;
  }
  return independent(axes[0], axes[1], axes[2]);
}

// The rotation of the qform (with qfac on k) and its offset, in RAS.
bool qformAxes(const NiftiHeader& h, double axes[3][3], double offset[3]) {
  // The header stores only b, c and d; a is derived so that (a, b, c, d) is a unit quaternion.
  double b = h.quatern[0], c = h.quatern[1], d = h.quatern[2];
  if (!(std::isfinite(b) && std::isfinite(c) && std::isfinite(d))) return false;
  double s = b * b + c * c + d * d;
  double a = 0;
  if (s > 1.0) {
    // As the standard's reference code does: a slightly long (b, c, d) is
    // taken for a 180-degree rotation and shortened.
    if (s > 1.0 + 1e-4) return false;
    const double n = std::sqrt(s);
    b /= n, c /= n, d /= n;
  } else {
    // For example, b = c = 0 and d = 0.6 give a = 0.8.
    a = std::sqrt(1.0 - s);
  }
  // Only a negative pixdim[0] flips the k axis; zero or positive values count as +1.
  const double qfac = h.pixdim[0] < 0 ? -1.0 : 1.0;
  const double R[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                          {2 * (b * c + a * d), a * a + c * c - b * b - d * d, 2 * (c * d - a * b)},
                          {2 * (b * d - a * c), 2 * (c * d + a * b), a * a + d * d - c * c - b * b}};
  for (int col = 0; col < 3; ++col) {
    // Column col of R becomes axis col, with the k column negated when qfac is -1. So the identity
    // quaternion with qfac -1 gives k = (0, 0, -1).
    for (int r = 0; r < 3; ++r) axes[col][r] = R[r][col] * (col == 2 ? qfac : 1.0);
    if (!normalize(axes[col])) return false;
  }
  for (int r = 0; r < 3; ++r) {
    offset[r] = h.qoffset[r];
    if (!std::isfinite(offset[r])) return false;
  }
  return independent(axes[0], axes[1], axes[2]);
}

}  // namespace

// Suffixes are tested on the lowercased path. Only the five listed spellings of a sibling header
// are looked for beside an image file.
bool Nifti_hasNiftiName(const std::string& path) {
  const std::string l = lower(path);
  for (const char* e : {".nii", ".nii.gz", ".hdr", ".hdr.gz"})
    if (endsWith(l, e)) return true;
  // An image file is NIfTI only as the half of a pair: other formats (Analyze
  // without its header, raw dumps) end in .img too.
  for (const char* e : {".img", ".img.gz"}) {
    if (!endsWith(l, e)) continue;
    // The stem is cut from the original path, whose length matches the lowercased one, so the
    // lookup keeps the file's own case.
    const std::string stem = path.substr(0, path.size() - std::strlen(e));
    for (const char* h : {".hdr", ".HDR", ".Hdr", ".hdr.gz", ".HDR.GZ"})
      if (regularFile(stem + h)) return true;
  }
  return false;
}

// Only the size field is tested, not the magic, in both byte orders. Reading through zlib lets a
// gzip-compressed file be recognised by its decompressed start.
bool Nifti_looksLikeNifti(const std::string& path) {
  if (!regularFile(path)) return false;
  std::vector<uint8_t> start;
  if (!readStart(path, 4, &start, nullptr) || start.size() < 4) return false;
  for (bool swapped : {false, true}) {
    const int32_t size = headerSizeField(start.data(), swapped);
    if (size == static_cast<int32_t>(kNifti1HeaderSize) || size == static_cast<int32_t>(kNifti2HeaderSize)) return true;
  }
  return false;
}

// Returns 0 for complex, RGB, 64-bit integer and 128-bit types. Nifti_checkHeader treats that 0 as
// a refusal.
int Nifti_bytesPerSample(int datatype) {
  switch (datatype) {
    case NIFTI_DT_UINT8:
    case NIFTI_DT_INT8:
      return 1;
    case NIFTI_DT_INT16:
    case NIFTI_DT_UINT16:
      return 2;
    case NIFTI_DT_INT32:
    case NIFTI_DT_UINT32:
    case NIFTI_DT_FLOAT32:
      return 4;
    case NIFTI_DT_FLOAT64:
      return 8;
    default:
      return 0;
  }
}

// Names codes beyond the supported set so refusals can say what a file holds. An unknown code
// prints its number, for example "code 99".
std::string Nifti_dataTypeName(int datatype) {
  switch (datatype) {
    case 1:
      return "binary";
    case NIFTI_DT_UINT8:
      return "uint8";
    case NIFTI_DT_INT16:
      return "int16";
    case NIFTI_DT_INT32:
      return "int32";
    case NIFTI_DT_FLOAT32:
      return "float32";
    case 32:
      return "complex64";
    case NIFTI_DT_FLOAT64:
      return "float64";
    case 128:
      return "RGB24";
    case NIFTI_DT_INT8:
      return "int8";
    case NIFTI_DT_UINT16:
      return "uint16";
    case NIFTI_DT_UINT32:
      return "uint32";
    case 1024:
      return "int64";
    case 1280:
      return "uint64";
    case 1536:
      return "float128";
    case 1792:
      return "complex128";
    case 2048:
      return "complex256";
    case 2304:
      return "RGBA32";
    default:
      return "code " + std::to_string(datatype);
  }
}

bool Nifti_parseHeader(const uint8_t* bytes, std::size_t size, NiftiHeader* h, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  // Both header sizes are at least 348 bytes, so the NIfTI-1 minimum is checked first. The NIfTI-2
  // length is checked once the version is known.
  if (!bytes || size < kNifti1HeaderSize) return refuse("the file is too short for a NIfTI header.");
  int version = 0;
  bool swapped = false;
  // The native order is tried first; the first order whose size field reads 348 or 540 fixes both
  // version and swap.
  for (bool s : {false, true}) {
    const int32_t n = headerSizeField(bytes, s);
    if (n == static_cast<int32_t>(kNifti1HeaderSize)) version = 1;
    if (n == static_cast<int32_t>(kNifti2HeaderSize)) version = 2;
    if (version) {
      swapped = s;
      break;
    }
  }
  if (!version) return refuse("the file is not a NIfTI file (its header size is neither 348 nor 540).");
  if (version == 2 && size < kNifti2HeaderSize) return refuse("the file is too short for a NIfTI-2 header.");
  *h = NiftiHeader();
  // The header was reset just above, so fields a version does not store keep their defaults.
  h->version = version;
  h->swapped = swapped;
  const Fields f(bytes, swapped);
  if (version == 1) {
    // The NIfTI-1 magic sits in the last four bytes of the 348-byte header. "ni1" marks a
    // .hdr/.img pair and "n+1" a single .nii file.
    const char* magic = reinterpret_cast<const char*>(bytes + 344);
    if (std::memcmp(magic, "n+1\0", 4) == 0)
      h->singleFile = true;
    else if (std::memcmp(magic, "ni1\0", 4) == 0)
      h->singleFile = false;
    else
      return refuse(
          "the header carries no NIfTI-1 signature (an Analyze 7.5 header has no orientation and is not read).");
    // NIfTI-1 stores dims as 16-bit integers and spacing, offset and transforms as 32-bit floats.
    // All are widened into the shared header fields.
    for (int i = 0; i < 8; ++i) h->dim[i] = f.i16(40 + 2 * i);
    h->intentCode = f.i16(68);
    h->datatype = f.i16(70);
    h->bitpix = f.i16(72);
    for (int i = 0; i < 8; ++i) h->pixdim[i] = f.f32(76 + 4 * i);
    h->voxOffsetValue = f.f32(108);
    h->sclSlope = f.f32(112);
    h->sclInter = f.f32(116);
    // xyzt_units is a single byte here, so byte order does not matter.
    h->xyztUnits = bytes[123];
    h->description = f.text(148, 80);
    h->qformCode = f.i16(252);
    h->sformCode = f.i16(254);
    for (int i = 0; i < 3; ++i) h->quatern[i] = f.f32(256 + 4 * i);
    for (int i = 0; i < 3; ++i) h->qoffset[i] = f.f32(268 + 4 * i);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) h->srow[r][c] = f.f32(280 + 16 * r + 4 * c);
    const double v = h->voxOffsetValue;
    // vox_offset is a float in NIfTI-1, converted only when finite, non-negative and below 9e18
    // (within int64); otherwise it becomes -1, which checkHeader refuses. A fraction is truncated
    // here, but checkHeader compares the stored value with its floor.
    h->voxOffset = std::isfinite(v) && v >= 0 && v < 9e18 ? static_cast<int64_t>(v) : -1;
  } else {
    static const char single[8] = {'n', '+', '2', '\0', '\r', '\n', '\032', '\n'};
    static const char pair[8] = {'n', 'i', '2', '\0', '\r', '\n', '\032', '\n'};
    // The eight-byte NIfTI-2 magic includes carriage-return, line-feed and control bytes, so a
    // transfer that rewrites line endings fails this comparison.
    if (std::memcmp(bytes + 4, single, 8) == 0)
      h->singleFile = true;
    else if (std::memcmp(bytes + 4, pair, 8) == 0)
      h->singleFile = false;
    else
      return refuse("the header carries no NIfTI-2 signature (or one damaged in transfer).");
    h->datatype = f.i16(12);
    h->bitpix = f.i16(14);
    for (int i = 0; i < 8; ++i) h->dim[i] = f.i64(16 + 8 * i);
    for (int i = 0; i < 8; ++i) h->pixdim[i] = f.f64(104 + 8 * i);
    h->voxOffset = f.i64(168);
    // Converting from an integer keeps this value whole, so the integrality test in checkHeader
    // always passes for NIfTI-2.
    h->voxOffsetValue = static_cast<double>(h->voxOffset);
    h->sclSlope = f.f64(176);
    h->sclInter = f.f64(184);
    h->description = f.text(240, 80);
    h->qformCode = f.i32(344);
    h->sformCode = f.i32(348);
    for (int i = 0; i < 3; ++i) h->quatern[i] = f.f64(352 + 8 * i);
    for (int i = 0; i < 3; ++i) h->qoffset[i] = f.f64(376 + 8 * i);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) h->srow[r][c] = f.f64(400 + 32 * r + 8 * c);
    // NIfTI-2 keeps units and intent as 32-bit fields after the transforms.
    h->xyztUnits = f.i32(500);
    h->intentCode = f.i32(504);
  }
  return true;
}

bool Nifti_checkHeader(const NiftiHeader& h, int maxDimension, NiftiVolume* volume, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  // The result is built locally and copied out only at the end, so *volume is untouched on any
  // refusal.
  NiftiVolume v;
  const int64_t n = h.dim[0];
  if (n < 1 || n > 7) return refuse("dim[0] " + std::to_string(n) + " is outside 1 to 7.");
  if (n < 3) return refuse("the file holds a " + std::to_string(n) + "D image, not a 3D volume.");
  for (int i = 1; i <= 3; ++i)
    if (h.dim[i] < 1 || h.dim[i] > maxDimension)
      return refuse("dim[" + std::to_string(i) + "] " + std::to_string(h.dim[i]) + " is outside 1 to " +
                    std::to_string(maxDimension) + ".");
  v.nx = h.dim[1];
  v.ny = h.dim[2];
  v.nz = h.dim[3];
  // A dimension of 1 passes the range test above but is refused here: the three axes need at least
  // 2 voxels each.
  if (v.nx < 2 || v.ny < 2 || v.nz < 2)
    return refuse("the image is " + std::to_string(v.nx) + " x " + std::to_string(v.ny) + " x " + std::to_string(v.nz) +
                  " voxels, not a 3D volume.");
  for (int64_t i = 4; i <= n; ++i) {
    if (h.dim[i] < 1 || h.dim[i] > (int64_t(1) << 31))
      return refuse("dim[" + std::to_string(i) + "] " + std::to_string(h.dim[i]) + " is not a valid size.");
    // volumes is the running product of dims 4 to dim[0], clamped at 2^40; dims 4 and 5 of 10 and
    // 3 give 30.
    v.volumes = std::min<int64_t>(v.volumes * h.dim[i], int64_t(1) << 40);
  }
  v.bytesPerSample = Nifti_bytesPerSample(h.datatype);
  if (!v.bytesPerSample)
    return refuse("the data type " + Nifti_dataTypeName(h.datatype) +
                  " is not supported (8-, 16- and 32-bit integers, 32- and 64-bit floating point).");
  // Bits per sample must agree with the type, for example 16 for int16.
  if (h.bitpix != 8 * v.bytesPerSample)
    return refuse("bitpix " + std::to_string(h.bitpix) + " does not fit the data type " +
                  Nifti_dataTypeName(h.datatype) + ".");
  // With each axis at most maxDimension, 4096³ float64 voxels give 2^39 bytes, well inside uint64.
  v.volumeBytes = static_cast<uint64_t>(v.nx) * static_cast<uint64_t>(v.ny) * static_cast<uint64_t>(v.nz) *
                  static_cast<uint64_t>(v.bytesPerSample);

  // Rejects NaN, infinite, fractional and negative offsets, including the -1 that parsing stores
  // for an unusable NIfTI-1 value.
  if (!(std::isfinite(h.voxOffsetValue) && h.voxOffsetValue == std::floor(h.voxOffsetValue)) || h.voxOffset < 0)
    return refuse("vox_offset " + number(h.voxOffsetValue) + " is not a byte offset.");
  const int64_t headerBytes =
      h.version == 1 ? static_cast<int64_t>(kNifti1HeaderSize) : static_cast<int64_t>(kNifti2HeaderSize);
  // In a pair the offset counts within the .img file, so 0 is allowed there; in a single file the
  // voxels must start after the header.
  if (h.singleFile && h.voxOffset < headerBytes)
    return refuse("vox_offset " + std::to_string(h.voxOffset) + " lies inside the header (" +
                  std::to_string(headerBytes) + " bytes).");
  if (h.voxOffset > (int64_t(1) << 40)) return refuse("vox_offset " + std::to_string(h.voxOffset) + " is too large.");

  // Spacing in millimetres.
  const int spaceUnits = h.xyztUnits & 0x07;
  // Unit code 1 multiplies by 1000 and 3 by 0.001; any other code takes pixdim as millimetres.
  // pixdim 0.5 with code 3 gives 0.0005 mm, which is refused.
  const double unit = spaceUnits == 1 ? 1000.0 : spaceUnits == 3 ? 0.001 : 1.0;
  for (int a = 0; a < 3; ++a) {
    // The magnitude is taken, so a negative pixdim is accepted as its absolute value.
    const double d = std::fabs(h.pixdim[a + 1]) * unit;
    if (!(std::isfinite(d) && d >= kMinSpacing && d <= kMaxSpacing))
      return refuse("the voxel spacing pixdim[" + std::to_string(a + 1) + "] " + number(h.pixdim[a + 1]) +
                    (unit == 1.0 ? std::string(" mm") : " (" + number(d) + " mm)") + " is outside " +
                    number(kMinSpacing) + " to " + number(kMaxSpacing) + " mm.");
    v.spacing[a] = d;
  }

  // Scaling: a slope of 0 (or one that is no number) means none.
  if (std::isfinite(h.sclSlope) && h.sclSlope != 0.0) {
    if (!std::isfinite(h.sclInter)) return refuse("scl_inter " + number(h.sclInter) + " is not a number.");
    v.slope = h.sclSlope;
    v.intercept = h.sclInter;
  }

  double axes[3][3], offset[3];
  // The same choice as Nifti_orientation: the sform when its code is positive, else the qform. The
  // computed axes are discarded, so only validity is checked here.
  if (h.sformCode > 0 && !sformAxes(h, axes, offset))
    return refuse("the sform (srow_x, srow_y, srow_z) is degenerate or holds values that are no numbers.");
  if (h.sformCode <= 0 && h.qformCode > 0 && !qformAxes(h, axes, offset))
    return refuse("the qform (quatern_b, c, d and qoffset) is not a valid rotation.");
  if (volume) *volume = v;
  return true;
}

bool Nifti_readHeader(const std::string& path, NiftiHeader* header, std::string* dataPath, std::string* reason) {
  const std::string l = lower(path);
  // By default the header and voxels share one file; only the pair branch changes either path.
  std::string headerPath = path, data = path;
  // A pair: the header in .hdr, the voxels in .img (either may be gzip).
  const bool gz = endsWith(l, ".gz");
  // The stem is lowercased and stripped of .gz. The base is cut from the original path at the same
  // length, so "Brain.IMG.gz" gives stem "brain.img" and base "Brain".
  const std::string stem = gz ? l.substr(0, l.size() - 3) : l;
  if (endsWith(stem, ".hdr") || endsWith(stem, ".img")) {
    const bool isHeader = endsWith(stem, ".hdr");
    const std::string base = path.substr(0, stem.size() - 4);
    // Tries five spellings of the partner ending in order and returns the first regular file, or
    // an empty string when none exists.
    auto firstExisting = [&](const char* ending) {
      std::string upper = ending;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string& e :
           {std::string(ending), std::string(ending) + ".gz", upper, upper + ".GZ", upper + ".gz"})
        if (regularFile(base + e)) return base + e;
      return std::string();
    };
    if (isHeader) {
      data = firstExisting(".img");
      if (data.empty()) {
        if (reason) *reason = "the voxel file (.img) of this header is missing.";
        return false;
      }
    } else {
      headerPath = firstExisting(".hdr");
      if (headerPath.empty()) {
        if (reason) *reason = "the header file (.hdr) of this image is missing.";
        return false;
      }
    }
  }
  // This test also covers .nii and .nii.gz, which skip the pair branch.
  if (!regularFile(headerPath)) {
    if (reason) *reason = "the file does not exist or is not a regular file.";
    return false;
  }
  std::vector<uint8_t> bytes;
  // Reads up to 540 bytes; a shorter NIfTI-1 file still parses, since parseHeader checks the
  // length against the version.
  if (!readStart(headerPath, kNifti2HeaderSize, &bytes, reason)) return false;
  if (!Nifti_parseHeader(bytes.data(), bytes.size(), header, reason)) return false;
  // Pair status comes from the resolved paths and must agree with the magic's single-file flag in
  // both directions.
  const bool pairFile = headerPath != data;
  if (header->singleFile && pairFile) {
    if (reason) *reason = "the header says its voxels are in the same file, but it is the .hdr of a pair.";
    return false;
  }
  if (!header->singleFile && !pairFile) {
    if (reason) *reason = "the header says its voxels are in a separate .img file, but the file is not a .hdr.";
    return false;
  }
  if (dataPath) *dataPath = data;
  return true;
}

bool Nifti_checkDataLength(const std::string& dataPath, const NiftiHeader& header, const NiftiVolume& volume,
                           std::string* reason) {
  // Both terms are bounded by Nifti_checkHeader (offset at most 2^40), so the sum fits.
  const uint64_t needed = static_cast<uint64_t>(header.voxOffset) + volume.volumeBytes;
  gzFile f = gzopen(dataPath.c_str(), "rb");
  if (!f) {
    if (reason) *reason = "the voxel file cannot be opened.";
    return false;
  }
  // gzdirect is nonzero when zlib reads the file as-is. Such a file is measured with stat instead
  // of being read through.
  const bool compressed = gzdirect(f) == 0;
  bool ok = true;
  std::string why;
  if (!compressed) {
    gzclose(f);
    struct stat st;
    if (::stat(dataPath.c_str(), &st) != 0) {
      if (reason) *reason = "the voxel file cannot be opened.";
      return false;
    }
    if (static_cast<uint64_t>(st.st_size) < needed) {
      if (reason)
        *reason = "the file holds " + std::to_string(st.st_size) + " bytes, but the first volume needs " +
                  std::to_string(needed) + " (vox_offset " + std::to_string(header.voxOffset) + " and " +
                  std::to_string(volume.volumeBytes) + " bytes of voxels); it is truncated.";
      return false;
    }
    return true;
  }
  // A gzip file has no stored uncompressed length, so it is decompressed in 1 MiB chunks while the
  // bytes are counted.
  std::vector<char> chunk(1 << 20);
  uint64_t done = 0;
  while (done < needed) {
    const unsigned want = static_cast<unsigned>(std::min<uint64_t>(chunk.size(), needed - done));
    const int got = gzread(f, chunk.data(), want);
    // Zero marks the end of the stream and a negative value an error; gzerror below tells which.
    if (got <= 0) break;
    done += static_cast<uint64_t>(got);
  }
  int code = Z_OK;
  const char* message = gzerror(f, &code);
  if (code != Z_OK && code != Z_STREAM_END) {
    ok = false;
    why = std::string("the compressed stream is damaged (") + (message ? message : "zlib error") + ").";
  } else if (done < needed) {
    ok = false;
    why = "the file holds " + std::to_string(done) + " bytes once decompressed, but the first volume needs " +
          std::to_string(needed) + "; it is truncated.";
  } else {
    // Reading on past the volume meets the end of a one-volume stream,
    // where gzip checks its length and checksum.
    char more;
    // The byte read is discarded. When more volumes follow, it is simply the next byte and the
    // code stays Z_OK.
    gzread(f, &more, 1);
    message = gzerror(f, &code);
    if (code != Z_OK && code != Z_STREAM_END) {
      ok = false;
      why = std::string("the compressed stream is damaged (") + (message ? message : "zlib error") + ").";
    }
  }
  gzclose(f);
  if (!ok && reason) *reason = why;
  return ok;
}

bool Nifti_orientation(const NiftiHeader& h, double row[3], double column[3], double slice[3], double origin[3],
                       std::string* note) {
  // The identity axes and zero origin stand when neither transform code is set.
  double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double offset[3] = {0, 0, 0};
  // Cleared first, so the note is non-empty only in the no-orientation case.
  if (note) note->clear();
  if (h.sformCode > 0) {
    if (!sformAxes(h, axes, offset)) return false;
  } else if (h.qformCode > 0) {
    if (!qformAxes(h, axes, offset)) return false;
  } else if (note) {
    *note =
        "The file has no orientation (neither sform nor qform): it is shown in its stored order, and left and right "
        "may be swapped.";
  }
  // RAS to the patient axes of DICOM (LPS): x and y change sign.
  for (int k = 0; k < 3; ++k) {
    // Negating x and y turns RAS into LPS: axis (1, 0, 0) becomes (-1, 0, 0), and origin (10, 20,
    // 30) becomes (-10, -20, 30).
    const double sign = k < 2 ? -1.0 : 1.0;
    row[k] = sign * axes[0][k];
    column[k] = sign * axes[1][k];
    slice[k] = sign * axes[2][k];
    origin[k] = sign * offset[k];
  }
  return true;
}
