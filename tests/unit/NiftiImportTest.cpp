// NIfTI import: the Colin head lands voxel for voxel where its DICOM
// conversion lands; the same anatomy stored in every axis order and
// direction (sform or qform) lands identically; every data type, scaling,
// unit and file form is read; damaged headers are refused with their reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "DicomFixture.h"
#include "NiftiFixture.h"
#include "TestPaths.h"
#include "data/Import.h"
#include "data/Nifti.h"

namespace {

// The test is skipped when this file is absent.
const char* kColin = "/usr/share/mricron/templates/ch2.nii.gz";

// Import::isolated runs the import in this worker program, which sits beside the test executable.
ImportIsolation worker() {
  ImportIsolation i;
  i.workerPath = testpaths::programDir() + "/nyra-import-worker";
  return i;
}

// Expects the record to hold anatomy `a` in the fixed layout, value by value
// (stored sample * valueScale + valueOffset), within `tolerance`.
void expectAnatomy(const _DCMDataStruct& r, const dicomfixture::Anatomy& a, const std::string& what,
                   double tolerance = 0.0) {
  // The anatomy's axis 0 becomes the record's depth, axis 1 its width and axis 2 its height, and
  // the spacing follows the same mapping.
  ASSERT_EQ(r.width, a.n[1]) << what;
  ASSERT_EQ(r.height, a.n[2]) << what;
  ASSERT_EQ(r.depth, a.n[0]) << what;
  EXPECT_FLOAT_EQ(r.dx, static_cast<float>(a.spacing[1])) << what;
  EXPECT_FLOAT_EQ(r.dy, static_cast<float>(a.spacing[2])) << what;
  EXPECT_FLOAT_EQ(r.dz, static_cast<float>(a.spacing[0])) << what;
  // Mismatches are counted rather than asserted per voxel, so a wrong layout fails with a single
  // line.
  int64_t wrong = 0;
  for (int k = 0; k < a.n[2]; ++k)
    for (int j = 0; j < a.n[1]; ++j)
      for (int i = 0; i < a.n[0]; ++i) {
        const dicomfixture::Voxel v = dicomfixture::fixedLayoutVoxel(i, j, k);
        const int64_t n = DCMData_voxelIndex(r, v.x, v.y, v.z);
        double stored = 0;
        if (r.dataType == DATA_8BIT)
          stored = r.buffer[n];
        else {
          uint16_t s;
          // A 16-bit sample is copied from byte 2 * n in host byte order.
          std::memcpy(&s, &r.buffer[2 * n], 2);
          stored = s;
        }
        const double value = stored * r.valueScale + r.valueOffset;
        wrong += std::fabs(value - a.at(i, j, k)) > tolerance;
      }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(NiftiImport, ColinHeadIsVoxelIdenticalToItsDicomConversion) {
  if (!std::filesystem::exists(kColin)) GTEST_SKIP() << kColin << " is missing (package mricron-data)";
  dicomfixture::Anatomy head;
  std::string error;
  ASSERT_TRUE(dicomfixture::loadNifti(kColin, &head, &error)) << error;
  const std::string dir = testpaths::scratchDir("NiftiColin");
  dicomfixture::Layout axial = dicomfixture::axialLayout();
  // An 8-bit series keeps the DICOM buffer comparable byte for byte with the 8-bit NIfTI import.
  axial.bitsAllocated = axial.bitsStored = 8;
  ASSERT_TRUE(dicomfixture::writeSeries(head, axial, dir + "/axial", &error)) << error;

  ImportOptions options;
  std::unique_ptr<Import> dicom = Import::isolated(dir + "/axial", options, worker());
  std::unique_ptr<Import> nifti = Import::isolated(kColin, options, worker());
  ASSERT_TRUE(dicom->isValid()) << dicom->errorMessage();
  ASSERT_TRUE(nifti->isValid()) << nifti->errorMessage();
  EXPECT_EQ(nifti->warningMessage(), "");
  const _DCMDataStruct& d = *dicom->getDataStruct();
  const _DCMDataStruct& n = *nifti->getDataStruct();
  EXPECT_EQ(n.dataType, DATA_8BIT);
  EXPECT_EQ(n.width, d.width);
  EXPECT_EQ(n.height, d.height);
  EXPECT_EQ(n.depth, d.depth);
  EXPECT_FLOAT_EQ(n.dx, d.dx);
  EXPECT_FLOAT_EQ(n.dy, d.dy);
  EXPECT_FLOAT_EQ(n.dz, d.dz);
  // Byte-for-byte equality of the buffers shows that the NIfTI path and the DICOM path place every
  // voxel identically.
  EXPECT_TRUE(n.buffer == d.buffer);
  // The control volume holds four bytes for each byte of the 8-bit buffer.
  EXPECT_EQ(n.controlVolume.size(), 4 * n.buffer.size());
  expectAnatomy(n, head, "ch2.nii.gz");

  // The same head stored sagittally, every axis reversed, as a NIfTI-2
  // pair with a qform only.
  niftifixture::Layout turned;
  turned.axisOf[0] = 1, turned.axisOf[1] = 2, turned.axisOf[2] = 0;
  turned.sign[0] = 1, turned.sign[1] = -1, turned.sign[2] = 1;
  turned.version = 2;
  turned.pair = true;
  turned.transform = niftifixture::Transform::Qform;
  ASSERT_TRUE(niftifixture::write(head, turned, dir + "/turned.hdr", &error)) << error;
  std::unique_ptr<Import> again = Import::isolated(dir + "/turned.hdr", options, worker());
  ASSERT_TRUE(again->isValid()) << again->errorMessage();
  // Comparing against the DICOM buffer shows that the importer undoes the permuted and reversed
  // axes given by the qform.
  EXPECT_TRUE(again->getDataStruct()->buffer == d.buffer);
}

TEST(NiftiImport, EveryAxisOrderAndDirectionLandsInTheFixedLayout) {
  const dicomfixture::Anatomy a = dicomfixture::makeGradient(5, 6, 7, 0.5, 1.0, 2.0, 255);
  const std::string dir = testpaths::scratchDir("NiftiLayouts");
  // `n` gives every written file its own name, so a failure names the file that holds the failing
  // layout.
  int n = 0;
  for (niftifixture::Transform t : {niftifixture::Transform::Sform, niftifixture::Transform::Qform})
    for (niftifixture::Layout l : niftifixture::allLayouts()) {
      l.transform = t;
      const std::string path = dir + "/v" + std::to_string(n++) + ".nii";
      std::string error;
      ASSERT_TRUE(niftifixture::write(a, l, path, &error)) << error;
      Import imp(path);
      // Describes the layout in the failure message: the axis order, the signs and which transform
      // was written.
      const std::string what = path + " axes " + std::to_string(l.axisOf[0]) + std::to_string(l.axisOf[1]) +
                               std::to_string(l.axisOf[2]) + " signs " + std::to_string(l.sign[0]) +
                               std::to_string(l.sign[1]) + std::to_string(l.sign[2]) +
                               (t == niftifixture::Transform::Qform ? " qform" : " sform");
      ASSERT_TRUE(imp.isValid()) << what << ": " << imp.errorMessage();
      EXPECT_EQ(imp.warningMessage(), "") << what;
      expectAnatomy(*imp.getDataStruct(), a, what);
    }
}

// Values outside 8 bits: a gradient shifted and stretched per case.
struct TypeCase {
  // datatype is the NIfTI type code; slope and inter go into the header's scaling fields; version
  // picks NIfTI-1 or NIfTI-2; exact says whether the values must come back unchanged.
  const char* name;
  int datatype;
  double slope, inter;
  double valueScale, valueShift;  // anatomy value v becomes v * valueScale + valueShift
  const char* path;
  int version;
  bool exact;
};

TEST(NiftiImport, EveryDataTypeAndFileFormIsReadWithItsValues) {
  const dicomfixture::Anatomy shape = dicomfixture::makeGradient(6, 5, 4, 1.0, 1.0, 1.0, 120);
  const TypeCase cases[] = {
      {"uint8 .nii.gz", 2, 0, 0, 1, 0, "a.nii.gz", 1, true},
      {"int16 negative", 4, 0, 0, 10, -1000, "b.nii", 1, true},
      {"uint16 wide", 512, 0, 0, 500, 0, "c.nii", 2, true},
      {"int8 scaled", 256, 2, -300, 2, -300, "d.nii", 1, true},
      {"int32", 8, 0, 0, 3000, -70000, "e.nii.gz", 2, false},
      {"uint32 small", 768, 0, 0, 1, 5, "f.hdr", 1, true},
      {"float32", 16, 0, 0, 0.001, -0.5, "g.nii", 1, false},
      {"float64 scaled pair", 64, 0.5, 3, 0.25, 100, "h.hdr.gz", 2, false},
  };
  const std::string dir = testpaths::scratchDir("NiftiTypes");
  for (const TypeCase& c : cases) {
    niftifixture::Layout l;
    l.datatype = c.datatype;
    l.slope = c.slope;
    l.inter = c.inter;
    l.version = c.version;
    // A name containing .hdr makes a header and image pair; a .gz ending gives compressed files.
    l.pair = std::string(c.path).find(".hdr") != std::string::npos;
    std::vector<double> values(shape.values.size());
    for (std::size_t n = 0; n < values.size(); ++n) values[n] = shape.values[n] * c.valueScale + c.valueShift;
    const double lo = *std::min_element(values.begin(), values.end());
    const double hi = *std::max_element(values.begin(), values.end());
    std::string error;
    ASSERT_TRUE(niftifixture::writeValues(shape, values, l, dir + "/" + c.path, &error)) << error;
    Import imp(dir + "/" + c.path);
    ASSERT_TRUE(imp.isValid()) << c.name << ": " << imp.errorMessage();
    const _DCMDataStruct& r = *imp.getDataStruct();
    // Only uint8 (code 2) stays 8-bit; every other type is stored as 16-bit samples with
    // valueScale and valueOffset.
    EXPECT_EQ(r.dataType, c.datatype == 2 ? DATA_8BIT : DATA_16BIT) << c.name;
    // The stored samples reproduce the file's values: exactly, or within
    // one step of the 16-bit mapping.
    const double step = c.exact ? 1e-9 : std::fabs(hi - lo) / 65535.0 + 1e-6 * std::fabs(hi);
    int64_t wrong = 0;
    for (int k = 0; k < shape.n[2]; ++k)
      for (int j = 0; j < shape.n[1]; ++j)
        for (int i = 0; i < shape.n[0]; ++i) {
          const dicomfixture::Voxel v = dicomfixture::fixedLayoutVoxel(i, j, k);
          const int64_t n = DCMData_voxelIndex(r, v.x, v.y, v.z);
          // This byte read holds only for 8-bit records; a 16-bit record is read again from byte 2
          // * n.
          double stored = r.buffer[n];
          if (r.dataType == DATA_16BIT) {
            uint16_t s;
            std::memcpy(&s, &r.buffer[2 * n], 2);
            stored = s;
          }
          const double want = values[shape.index(i, j, k)];
          wrong += std::fabs(stored * r.valueScale + r.valueOffset - want) > step;
        }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(NiftiImport, UnitsFourDimensionsAndMissingOrientationAreHandledAndSaid) {
  const dicomfixture::Anatomy a = dicomfixture::makeGradient(4, 5, 6, 1.0, 1.5, 2.0, 255);
  const std::string dir = testpaths::scratchDir("NiftiNotes");
  std::string error;
  niftifixture::Layout metres;
  // The spatial unit code 1 is metres; the imported spacing must still equal the anatomy's
  // spacing.
  metres.spaceUnits = 1;
  ASSERT_TRUE(niftifixture::write(a, metres, dir + "/metres.nii", &error)) << error;
  Import m(dir + "/metres.nii");
  ASSERT_TRUE(m.isValid()) << m.errorMessage();
  expectAnatomy(*m.getDataStruct(), a, "metres");

  niftifixture::Layout series;
  series.volumes = 3;
  ASSERT_TRUE(niftifixture::write(a, series, dir + "/series.nii.gz", &error)) << error;
  Import s(dir + "/series.nii.gz");
  ASSERT_TRUE(s.isValid()) << s.errorMessage();
  // Only the first of the three volumes is imported, and the warning names the count.
  EXPECT_EQ(s.warningMessage(), "The file holds 3 volumes; the first is shown.");
  expectAnatomy(*s.getDataStruct(), a, "first of 3 volumes");

  // Without sform and qform the stored order is NIfTI's default RAS+, which
  // the fixture writes too; the user is told.
  niftifixture::Layout bare;
  bare.transform = niftifixture::Transform::None;
  ASSERT_TRUE(niftifixture::write(a, bare, dir + "/bare.nii", &error)) << error;
  Import b(dir + "/bare.nii");
  ASSERT_TRUE(b.isValid()) << b.errorMessage();
  EXPECT_NE(b.warningMessage().find("no orientation"), std::string::npos) << b.warningMessage();
  expectAnatomy(*b.getDataStruct(), a, "no orientation");
}

// A file's bytes, patched.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns the whole file as bytes; a missing file gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
template <typename T>
void patch(std::string& bytes, std::size_t at, T value) {
  std::memcpy(&bytes[at], &value, sizeof value);
}

TEST(NiftiImport, DamagedFilesAreRefusedWithTheirReason) {
  const dicomfixture::Anatomy a = dicomfixture::makeGradient(8, 8, 8, 1.0, 1.0, 1.0, 255);
  const std::string dir = testpaths::scratchDir("NiftiDamaged");
  std::string error;
  niftifixture::Layout l;
  l.datatype = 4;  // int16
  ASSERT_TRUE(niftifixture::write(a, l, dir + "/good.nii", &error)) << error;
  const std::string good = readAll(dir + "/good.nii");
  // A 352-byte NIfTI-1 header is followed by 8 * 8 * 8 int16 samples, which take 1024 bytes.
  ASSERT_EQ(good.size(), 352u + 1024u);
  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* reason;  // part of the message
  };
  // The offsets are NIfTI-1 header fields: 0 sizeof_hdr, 40 onwards dim[0..], 70 datatype, 72
  // bitpix, 80 and 88 pixdim[1] and pixdim[3], 108 vox_offset, 280 the first sform row, 344 magic.
  // The dim[4] case first sets dim[0] to 4 so that dim[4] is in use. The complex and RGB cases set
  // a bitpix that matches the type, so only the type is refused.
  const Damage damages[] = {
      {"dim[0] 0", [](std::string& b) { patch<int16_t>(b, 40, 0); }, "dim[0] 0 is outside 1 to 7"},
      {"2D", [](std::string& b) { patch<int16_t>(b, 40, 2); }, "2D image"},
      {"dim[1] negative", [](std::string& b) { patch<int16_t>(b, 42, -5); }, "dim[1] -5 is outside"},
      {"dim[2] huge", [](std::string& b) { patch<int16_t>(b, 44, 30000); }, "dim[2] 30000 is outside"},
      {"dim[4] 0", [](std::string& b) { patch<int16_t>(b, 40, 4), patch<int16_t>(b, 48, 0); }, "dim[4] 0"},
      {"complex", [](std::string& b) { patch<int16_t>(b, 70, 32), patch<int16_t>(b, 72, 64); }, "complex64"},
      {"RGB", [](std::string& b) { patch<int16_t>(b, 70, 128), patch<int16_t>(b, 72, 24); }, "RGB24"},
      {"bitpix", [](std::string& b) { patch<int16_t>(b, 72, 8); }, "bitpix 8"},
      {"vox_offset in header", [](std::string& b) { patch<float>(b, 108, 100.0f); }, "inside the header"},
      {"vox_offset fraction", [](std::string& b) { patch<float>(b, 108, 352.5f); }, "is not a byte offset"},
      {"vox_offset NaN", [](std::string& b) { patch<float>(b, 108, NAN); }, "is not a byte offset"},
      {"vox_offset past end", [](std::string& b) { patch<float>(b, 108, 4096.0f); }, "truncated"},
      {"spacing 0", [](std::string& b) { patch<float>(b, 80, 0.0f); }, "pixdim[1]"},
      {"spacing infinite", [](std::string& b) { patch<float>(b, 88, INFINITY); }, "pixdim[3]"},
      {"sform degenerate",
       [](std::string& b) {
         for (int c = 0; c < 4; ++c) patch<float>(b, 280 + 4 * c, 0.0f);
       },
       "sform"},
      {"truncated", [](std::string& b) { b.resize(b.size() - 100); }, "truncated"},
      {"magic", [](std::string& b) { std::memcpy(&b[344], "abc\0", 4); }, "signature"},
      {"header size", [](std::string& b) { patch<int32_t>(b, 0, 349); }, "not a NIfTI file"},
      {"short", [](std::string& b) { b.resize(200); }, "too short"},
  };
  for (const Damage& d : damages) {
    // Every damage starts from a fresh copy of the good file, so only one field is wrong at a
    // time.
    std::string bytes = good;
    d.apply(bytes);
    const std::string path = dir + "/damaged.nii";
    writeAll(path, bytes);
    Import imp(path);
    EXPECT_FALSE(imp.isValid()) << d.name;
    EXPECT_NE(imp.errorMessage().find(d.reason), std::string::npos) << d.name << ": " << imp.errorMessage();
    // The error message has to begin with the file's path.
    EXPECT_EQ(imp.errorMessage().rfind(path, 0), 0u) << d.name << ": the message names the file";
  }

  // gzip damage: a flipped byte in the middle of the stream, and a stream cut short.
  ASSERT_TRUE(niftifixture::write(a, l, dir + "/good.nii.gz", &error)) << error;
  const std::string gz = readAll(dir + "/good.nii.gz");
  std::string flipped = gz;
  // Two bytes in the middle of the compressed stream are flipped, and a second copy is cut to two
  // thirds; either message is accepted for either file.
  flipped[flipped.size() / 2] ^= 0x5a;
  flipped[flipped.size() / 2 + 1] ^= 0xa5;
  writeAll(dir + "/flipped.nii.gz", flipped);
  writeAll(dir + "/cut.nii.gz", gz.substr(0, gz.size() * 2 / 3));
  for (const char* name : {"/flipped.nii.gz", "/cut.nii.gz"}) {
    Import imp(dir + name);
    EXPECT_FALSE(imp.isValid()) << name;
    const std::string& m = imp.errorMessage();
    EXPECT_TRUE(m.find("damaged") != std::string::npos || m.find("truncated") != std::string::npos)
        << name << ": " << m;
  }

  // A pair without its voxels, and the worker refusing the same way.
  ASSERT_TRUE(niftifixture::write(
      a,
      [] {
        niftifixture::Layout p;
        p.pair = true;
        return p;
      }(),
      dir + "/pair.hdr", &error))
      << error;
  // The header's image file is removed, and the worker must report that it is missing.
  std::filesystem::remove(dir + "/pair.img");
  std::unique_ptr<Import> isolated = Import::isolated(dir + "/pair.hdr", ImportOptions(), worker());
  EXPECT_FALSE(isolated->isValid());
  EXPECT_NE(isolated->errorMessage().find("(.img) of this header is missing"), std::string::npos)
      << isolated->errorMessage();
}

}  // namespace

// An image file is claimed as NIfTI only beside its header: an .img of
// another kind goes its own way.
TEST(NiftiImport, AnImageFileIsNiftiOnlyWithItsHeader) {
  const std::string dir = testpaths::scratchDir("nifti_img_names");
  // Every file holds one byte; only the name and the presence of a partner file matter.
  auto touch = [](const std::string& name) { std::ofstream(name) << "x"; };
  touch(dir + "/alone.img");
  touch(dir + "/alone.IMG.gz");
  touch(dir + "/pair.img");
  touch(dir + "/pair.hdr");
  touch(dir + "/zipped.img.gz");
  touch(dir + "/zipped.hdr.gz");
  touch(dir + "/upper.IMG");
  touch(dir + "/upper.HDR");
  const struct {
    const char* name;
    bool nifti;
  } cases[] = {{"alone.img", false},    {"alone.IMG.gz", false}, {"pair.img", true},    {"pair.hdr", true},
               {"zipped.img.gz", true}, {"upper.IMG", true},     {"head.nii.gz", true}, {"missing.hdr", true}};
  // An .img, compressed or not, counts only when a header with the same stem exists beside it, and
  // the case of the extension does not matter. Files ending in .hdr or .nii.gz count by name
  // alone, even when they do not exist.
  for (const auto& c : cases) EXPECT_EQ(Nifti_hasNiftiName(dir + "/" + c.name), c.nifti) << c.name;
}
