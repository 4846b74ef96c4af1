/*
 * Builds DICOM test data from a voxel volume (Anatomy) and lets tests alter or re-encode the
 * written files. writeSeries turns a Layout into a Geometry that says which patient axis runs
 * along rows, columns and slices, and in which direction. It then writes one of three forms: a
 * directory with one file per slice, a classic multi-frame file, or an enhanced multi-frame file
 * with a position for each frame. It can apply the single Fault value the layout names. Files are
 * written through gdcm in explicit VR little endian; reencode, setTransferSyntax and padPixelData
 * then rewrite those bytes directly, and removeAttribute goes back through gdcm.
 * compareWithAnatomy checks a loaded _DCMDataStruct against an anatomy, and loadNifti imports an
 * axis-aligned NIfTI-1 volume.
 */
#include "DicomFixture.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include <gdcmDataSet.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmImageReader.h>
#include <gdcmImageWriter.h>
#include <gdcmItem.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTransferSyntax.h>
#include <gdcmWriter.h>

namespace dicomfixture {

namespace {

const char* kMRImage = "1.2.840.10008.5.1.4.1.1.4";
const char* kEnhancedMRImage = "1.2.840.10008.5.1.4.1.1.4.1";
const char* kBasicTextSR = "1.2.840.10008.5.1.4.1.1.88.11";

// Up to 10 significant digits, so -93.5 prints as "-93.5"; DS values stay short.
std::string number(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

// Joins the values with backslashes as a DICOM multi-value string: {0.5, 1} gives "0.5\1", and an
// empty vector gives "".
std::string join(const std::vector<double>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "\\" : "") + number(v[i]);
  return s;
}

// DICOM values must have even length, so an odd one is padded: NUL for UI and a space for every
// other VR ("1" becomes "1 "). Replace overwrites any element with the same tag, so the last write
// wins; applyFault relies on this.
void putString(gdcm::DataSet& ds, uint16_t g, uint16_t e, gdcm::VR vr, std::string value) {
  if (value.size() % 2) value += vr == gdcm::VR::UI ? '\0' : ' ';
  gdcm::DataElement de(gdcm::Tag(g, e));
  de.SetVR(vr);
  de.SetByteValue(value.data(), static_cast<uint32_t>(value.size()));
  ds.Replace(de);
}

// Stores the low 16 bits in little-endian order; 5000 fits, while 70000 would wrap.
void putUS(gdcm::DataSet& ds, uint16_t g, uint16_t e, int value) {
  const uint16_t v = static_cast<uint16_t>(value);
  const char bytes[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  gdcm::DataElement de(gdcm::Tag(g, e));
  de.SetVR(gdcm::VR::US);
  de.SetByteValue(bytes, 2);
  ds.Replace(de);
}

// The sequence and each item use undefined length and end with delimiters; convertElements refuses
// items of defined length, so it depends on this form. An empty vector gives an empty sequence.
void putSequence(gdcm::DataSet& ds, uint16_t g, uint16_t e, const std::vector<gdcm::DataSet>& items) {
  gdcm::SmartPointer<gdcm::SequenceOfItems> sq = new gdcm::SequenceOfItems();
  sq->SetLengthToUndefined();
  for (const gdcm::DataSet& nested : items) {
    gdcm::Item item;
    item.SetVLToUndefined();
    item.SetNestedDataSet(nested);
    sq->AddItem(item);
  }
  gdcm::DataElement de(gdcm::Tag(g, e));
  de.SetVR(gdcm::VR::SQ);
  de.SetValue(*sq);
  de.SetVLToUndefined();
  ds.Replace(de);
}

// Returns a data set whose only element is a one-item sequence; writeSeries uses it as a per-frame
// item.
gdcm::DataSet oneItem(uint16_t g, uint16_t e, const gdcm::DataSet& nested) {
  gdcm::DataSet ds;
  putSequence(ds, g, e, {nested});
  return ds;
}

// Always writes explicit VR little endian; splitFile and convertElements parse exactly this byte
// layout, so every other encoding starts from it. error may be null.
bool writeDataSet(const gdcm::DataSet& ds, const std::string& path, std::string* error) {
  gdcm::Writer writer;
  writer.SetFileName(path.c_str());
  writer.GetFile().SetDataSet(ds);
  writer.GetFile().GetHeader().SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  if (!writer.Write()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// The stream state is checked after the text is written, so both an open failure and a write
// failure are reported.
bool writeText(const std::string& path, std::string* error) {
  std::ofstream out(path);
  out << "This is not a DICOM file.\n";
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// rowAxis is the patient axis that runs along a row, so columns = n[rowAxis]; columnAxis runs down
// a column, and sliceAxis is the remaining axis. rowDir and columnDir are unit vectors with a
// single ±1 entry, set in writeSeries.
struct Geometry {
  int rowAxis, columnAxis, sliceAxis;
  int columns, rows, slices;
  double rowDir[3] = {0, 0, 0}, columnDir[3] = {0, 0, 0};
};

// Patient position in mm of anatomy voxel (0,0,0); every position is kOrigin + index * spacing.
const double kOrigin[3] = {-93.5, -120.25, -61.0};

// Anatomical index of stored pixel (c, r) of stored slice t.
void anatomicalIndex(const Geometry& g, const Layout& l, int c, int r, int t, int idx[3]) {
  // A sign of -1 reverses the stored order: with 4 columns and rowSign -1, stored column 0 is
  // anatomical index 3.
  idx[g.rowAxis] = l.rowSign > 0 ? c : g.columns - 1 - c;
  idx[g.columnAxis] = l.columnSign > 0 ? r : g.rows - 1 - r;
  idx[g.sliceAxis] = l.sliceSign > 0 ? t : g.slices - 1 - t;
}

// Image Position of slice t, which is the position of its stored pixel (0,0). With negative signs
// it lies at the far end of the anatomy: rowSign -1, 4 columns and spacing 1 add 3 mm along the
// row axis.
void slicePosition(const Anatomy& a, const Geometry& g, const Layout& l, int t, double p[3]) {
  int idx[3];
  anatomicalIndex(g, l, 0, 0, t, idx);
  for (int k = 0; k < 3; ++k) p[k] = kOrigin[k] + idx[k] * a.spacing[k];
}

// Raw sample bytes of stored slice t (little-endian).
void sliceSamples(const Anatomy& a, const Geometry& g, const Layout& l, int t, std::vector<char>& out) {
  // The sample size in bytes comes from bitsAllocated. Samples are emitted row by row, with c
  // varying fastest.
  const int bytes = l.bitsAllocated / 8;
  out.resize(static_cast<std::size_t>(g.columns) * g.rows * bytes);
  std::size_t o = 0;
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.columns; ++c) {
      int idx[3];
      anatomicalIndex(g, l, c, r, t, idx);
      // For a signed layout, signedOffset is subtracted, so an anatomy value equal to signedOffset
      // is stored as 0 and smaller values become negative.
      const int value = static_cast<int>(a.at(idx[0], idx[1], idx[2])) - (l.isSigned ? l.signedOffset : 0);
      uint32_t raw = static_cast<uint32_t>(value);
      // Float layouts store value + 0.5 as float bits. Only the low bitsAllocated/8 bytes of raw
      // are written, so the whole float is written only when bitsAllocated is 32.
      if (l.floatSamples) {
        const float f = static_cast<float>(value) + 0.5f;
        std::memcpy(&raw, &f, 4);
      }
      // Least significant byte first, which is little-endian order.
      for (int b = 0; b < bytes; ++b) out[o++] = static_cast<char>((raw >> (8 * b)) & 0xff);
    }
  }
}

void putPixelData(gdcm::DataSet& ds, const std::vector<char>& bytes, const Layout& l) {
  const int bitsAllocated = l.bitsAllocated;
  // Float samples go to (7FE0,0008) with VR OF; integer samples go to (7FE0,0010), using OW above
  // 8 bits and OB otherwise.
  gdcm::DataElement de(gdcm::Tag(0x7fe0, l.floatSamples ? 0x0008 : 0x0010));
  de.SetVR(l.floatSamples ? gdcm::VR::OF : bitsAllocated > 8 ? gdcm::VR::OW : gdcm::VR::OB);
  if (l.floatSamples) {
    // putCommon writes Bits Stored, High Bit and Pixel Representation, and they are dropped here
    // for float data. This only works because putPixelData is called after putCommon and after
    // applyFault.
    ds.Remove(gdcm::Tag(0x0028, 0x0101));
    ds.Remove(gdcm::Tag(0x0028, 0x0102));
    ds.Remove(gdcm::Tag(0x0028, 0x0103));
  }
  std::vector<char> padded = bytes;
  // Padded to even length with one zero byte: a 3x3 slice of 8-bit samples grows from 9 to 10
  // bytes.
  if (padded.size() % 2) padded.push_back(0);
  de.SetByteValue(padded.data(), static_cast<uint32_t>(padded.size()));
  ds.Replace(de);
}

// Attributes every image file gets.
void putCommon(gdcm::DataSet& ds, const Layout& l, const Geometry& g, const char* sopClass, const std::string& instance,
               int instanceNumber) {
  putString(ds, 0x0008, 0x0016, gdcm::VR::UI, sopClass);
  putString(ds, 0x0008, 0x0018, gdcm::VR::UI, instance);
  putString(ds, 0x0008, 0x0060, gdcm::VR::CS, "MR");
  putString(ds, 0x0010, 0x0010, gdcm::VR::PN, l.patientName);
  putString(ds, 0x0010, 0x0020, gdcm::VR::LO, "PHANTOM");
  // The Study Instance UID is fixed, so every series written here belongs to one study.
  putString(ds, 0x0020, 0x000d, gdcm::VR::UI, "1.2.826.0.1.3680043.9.7423.2");
  putString(ds, 0x0020, 0x000e, gdcm::VR::UI, l.seriesUID);
  putString(ds, 0x0008, 0x103e, gdcm::VR::LO, l.seriesDescription);
  putString(ds, 0x0020, 0x0011, gdcm::VR::IS, "1");
  putString(ds, 0x0020, 0x0013, gdcm::VR::IS, std::to_string(instanceNumber));
  putUS(ds, 0x0028, 0x0002, 1);
  putString(ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  putUS(ds, 0x0028, 0x0010, g.rows);
  putUS(ds, 0x0028, 0x0011, g.columns);
  putUS(ds, 0x0028, 0x0100, l.bitsAllocated);
  putUS(ds, 0x0028, 0x0101, l.bitsStored);
  // High Bit is bitsStored - 1: 12 stored bits give 11.
  putUS(ds, 0x0028, 0x0102, l.bitsStored - 1);
  putUS(ds, 0x0028, 0x0103, l.isSigned ? 1 : 0);
  if (!l.imageType.empty()) putString(ds, 0x0008, 0x0008, gdcm::VR::CS, l.imageType);
}

// Pixel Spacing and Slice Thickness, as far as the layout writes them.
void putSpacing(gdcm::DataSet& ds, const Layout& l, double dx, double dy, double thickness) {
  // Pixel Spacing lists the spacing between rows (dy) before the spacing between columns (dx).
  if (l.writePixelSpacing) putString(ds, 0x0028, 0x0030, gdcm::VR::DS, join({dy, dx}));
  if (l.writeThickness) putString(ds, 0x0018, 0x0050, gdcm::VR::DS, number(thickness));
}

// Image Orientation: the three row-direction values, then the three column-direction values.
std::vector<double> orientation(const Geometry& g) {
  return {g.rowDir[0], g.rowDir[1], g.rowDir[2], g.columnDir[0], g.columnDir[1], g.columnDir[2]};
}

// Faults that change one data set's attributes or pixel data.
void applyFault(gdcm::DataSet& ds, const Layout& l, const Geometry& g, std::vector<char>& pixels, int frames,
                const double previous[3], const double sliceStep[3]) {
  // Each case edits ds or pixels for one Fault value; any other value leaves both unchanged.
  switch (l.fault) {
    case Fault::FramesTooMany:
      // Number of Frames claims 5 more frames than the pixel data holds.
      putString(ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(frames + 5));
      break;
    case Fault::PixelDataShort:
      // Drops one row of bytes, so the pixel data is shorter than rows * columns * frames
      // requires.
      pixels.resize(pixels.size() - static_cast<std::size_t>(g.columns) * l.bitsAllocated / 8);
      break;
    case Fault::RowsZero:
      putUS(ds, 0x0028, 0x0010, 0);
      break;
    case Fault::RowsTooLarge:
      putUS(ds, 0x0028, 0x0010, 5000);
      // The pixel buffer is resized to 5000 * columns * frames samples of zeros, so its length
      // matches the new Rows value.
      pixels.assign(static_cast<std::size_t>(5000) * g.columns * frames * (l.bitsAllocated / 8), 0);
      break;
    case Fault::SamplesPerPixel3:
      putUS(ds, 0x0028, 0x0002, 3);
      break;
    case Fault::BitsStoredZero:
      putUS(ds, 0x0028, 0x0101, 0);
      break;
    case Fault::BitsStoredAboveAllocated:
      putUS(ds, 0x0028, 0x0101, l.bitsAllocated + 1);
      break;
    case Fault::OtherSeries:
      putString(ds, 0x0020, 0x000e, gdcm::VR::UI, l.seriesUID + ".99");
      break;
    case Fault::OtherRows:
      // Rows and the pixel data both lose one row, so the file is consistent in itself but differs
      // from the other slices.
      putUS(ds, 0x0028, 0x0010, g.rows - 1);
      pixels.resize(pixels.size() - static_cast<std::size_t>(g.columns) * l.bitsAllocated / 8);
      break;
    case Fault::OtherBits:
      putUS(ds, 0x0028, 0x0101, l.bitsStored - 1);
      break;
    case Fault::OtherOrientation: {
      std::vector<double> o = orientation(g);
      // Sets the first zero component of the row direction to 0.01, which tilts the plane
      // slightly: {1,0,0,...} becomes {1,0.01,0,...}.
      for (int k = 0; k < 3; ++k) {
        if (o[k] == 0) {
          o[k] = 0.01;
          break;
        }
      }
      putString(ds, 0x0020, 0x0037, gdcm::VR::DS, join(o));
      break;
    }
    case Fault::DuplicatePosition:
      // Reuses the previous slice's position, so two files claim the same place.
      putString(ds, 0x0020, 0x0032, gdcm::VR::DS, join({previous[0], previous[1], previous[2]}));
      break;
    case Fault::NonUniformSpacing: {
      std::vector<double> p(3);
      // Places this slice 1.3 slice steps past the previous one instead of 1.0.
      for (int k = 0; k < 3; ++k) p[k] = previous[k] + 1.3 * sliceStep[k];
      putString(ds, 0x0020, 0x0032, gdcm::VR::DS, join(p));
      break;
    }
    case Fault::MissingPosition:
      ds.Remove(gdcm::Tag(0x0020, 0x0032));
      break;
    case Fault::UnknownSopClass:
      putString(ds, 0x0008, 0x0016, gdcm::VR::UI, "1.2.826.0.1.3680043.9.7423.99.1");
      break;
    default:
      break;
  }
}

// A minimal data set with SOP class kBasicTextSR and modality SR, and no pixel attributes.
bool writeNotImage(const std::string& path, std::string* error) {
  gdcm::DataSet ds;
  putString(ds, 0x0008, 0x0016, gdcm::VR::UI, kBasicTextSR);
  putString(ds, 0x0008, 0x0018, gdcm::VR::UI, "1.2.826.0.1.3680043.9.7423.3.1");
  putString(ds, 0x0008, 0x0060, gdcm::VR::CS, "SR");
  putString(ds, 0x0010, 0x0010, gdcm::VR::PN, "Phantom^Test");
  return writeDataSet(ds, path, error);
}

}  // namespace

// n and spacing are stored in axis order 0, 1, 2, and every voxel gets value. A zero dimension
// gives an empty volume.
Anatomy makeBox(int nx, int ny, int nz, double sx, double sy, double sz, uint16_t value) {
  Anatomy a;
  a.n[0] = nx;
  a.n[1] = ny;
  a.n[2] = nz;
  a.spacing[0] = sx;
  a.spacing[1] = sy;
  a.spacing[2] = sz;
  a.values.assign(static_cast<std::size_t>(nx) * ny * nz, value);
  return a;
}

std::string compareWithAnatomy(const _DCMDataStruct& r, const Anatomy& a) {
  // The result's width must equal n[1], its height n[2] and its depth n[0]; on a mismatch, the
  // loaded dimensions are returned as the message.
  if (r.width != a.n[1] || r.height != a.n[2] || r.depth != a.n[0])
    return "dimensions " + std::to_string(r.width) + "x" + std::to_string(r.height) + "x" + std::to_string(r.depth);
  if (r.dataType != DATA_8BIT && r.dataType != DATA_16BIT)
    return std::string("samples of ") + DataType_name(r.dataType);
  // The buffer must hold voxelCount * elementSize bytes before any voxel is read from it.
  if (static_cast<int64_t>(r.buffer.size()) < DCMData_voxelCount(r) * static_cast<int64_t>(DCMData_elementSize(r)))
    return "a short voxel buffer";
  for (int k = 0; k < a.n[2]; ++k)
    for (int j = 0; j < a.n[1]; ++j)
      for (int i = 0; i < a.n[0]; ++i) {
        // Each anatomy index goes through fixedLayoutVoxel and then DCMData_voxelIndex to give an
        // element index into buffer.
        const Voxel v = fixedLayoutVoxel(i, j, k);
        const std::size_t at = static_cast<std::size_t>(DCMData_voxelIndex(r, v.x, v.y, v.z));
        // 16-bit samples are read as little-endian byte pairs.
        const int value = r.dataType == DATA_8BIT ? r.buffer[at] : r.buffer[2 * at] | (r.buffer[2 * at + 1] << 8);
        if (value != a.at(i, j, k))
          return "voxel of anatomy " + std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(k) + ": " +
                 std::to_string(value) + " instead of " + std::to_string(a.at(i, j, k));
      }
  // An empty string means every voxel matched; otherwise the message describes the first mismatch,
  // scanning with k as the outer loop.
  return "";
}

// Fills the half-open range [from, to), clipped to the volume: from {-2,0,0} to {3,1,1} fills i =
// 0 to 2 at j=0, k=0.
void fillBlock(Anatomy& anatomy, const std::array<int, 3>& from, const std::array<int, 3>& to, uint16_t value) {
  for (int k = std::max(from[2], 0); k < std::min(to[2], anatomy.n[2]); ++k)
    for (int j = std::max(from[1], 0); j < std::min(to[1], anatomy.n[1]); ++j)
      for (int i = std::max(from[0], 0); i < std::min(to[0], anatomy.n[0]); ++i) anatomy.at(i, j, k) = value;
}

Anatomy makeGradient(int nx, int ny, int nz, double sx, double sy, double sz, uint16_t maxValue) {
  Anatomy a = makeBox(nx, ny, nz, sx, sy, sz, 0);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) a.at(i, j, k) = static_cast<uint16_t>((1 + i + 7 * j + 53 * k) % (maxValue + 1));
  return a;
}

// Row sign and axis, column sign and axis, then only the slice sign, because the slice axis is
// implied: "+X-Y+_dir".
std::string describe(const Layout& l) {
  static const char axes[] = "XYZ";
  std::string s;
  s += (l.rowSign > 0 ? '+' : '-');
  s += axes[l.rowAxis];
  s += (l.columnSign > 0 ? '+' : '-');
  s += axes[l.columnAxis];
  s += (l.sliceSign > 0 ? '+' : '-');
  s += l.format == Format::Directory ? "_dir" : l.format == Format::MultiFrame ? "_mf" : "_emf";
  return s;
}

// 6 ordered pairs of distinct axes times 8 sign combinations give 48 layouts; all other Layout
// fields keep their defaults.
std::vector<Layout> allLayouts(Format format) {
  std::vector<Layout> out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      if (r == c) continue;
      for (int signs = 0; signs < 8; ++signs) {
        Layout l;
        l.rowAxis = r;
        l.columnAxis = c;
        l.rowSign = signs & 1 ? -1 : 1;
        l.columnSign = signs & 2 ? -1 : 1;
        l.sliceSign = signs & 4 ? -1 : 1;
        l.format = format;
        out.push_back(l);
      }
    }
  return out;
}

// Works on a copy of the layout, so a forced slice sign does not change the caller's Layout.
// Returns false with a message in error, which may be null.
bool writeSeries(const Anatomy& a, const Layout& layout, const std::string& path, std::string* error) {
  Layout l = layout;
  Geometry g;
  g.rowAxis = l.rowAxis;
  g.columnAxis = l.columnAxis;
  // The axis indices sum to 3, so the slice axis is the one left over: row 0 and column 1 give 2.
  // It is computed before the check below but used only after it.
  g.sliceAxis = 3 - l.rowAxis - l.columnAxis;
  if (l.rowAxis == l.columnAxis || l.rowAxis < 0 || l.rowAxis > 2 || l.columnAxis < 0 || l.columnAxis > 2) {
    if (error) *error = "invalid layout axes";
    return false;
  }
  g.columns = a.n[g.rowAxis];
  g.rows = a.n[g.columnAxis];
  g.slices = a.n[g.sliceAxis];
  g.rowDir[g.rowAxis] = l.rowSign;
  g.columnDir[g.columnAxis] = l.columnSign;
  // A classic multi-frame file has no per-frame positions, so the slice order must follow the
  // normal row × column. Row +X with column +Y gives +Z and sliceSign 1; row -X with column +Y
  // gives -1.
  if (l.format == Format::MultiFrame) {
    // Without per-frame positions the frames follow rowDirection x columnDirection.
    const double n[3] = {g.rowDir[1] * g.columnDir[2] - g.rowDir[2] * g.columnDir[1],
                         g.rowDir[2] * g.columnDir[0] - g.rowDir[0] * g.columnDir[2],
                         g.rowDir[0] * g.columnDir[1] - g.rowDir[1] * g.columnDir[0]};
    l.sliceSign = n[g.sliceAxis] > 0 ? 1 : -1;
  }
  const double dx = a.spacing[g.rowAxis], dy = a.spacing[g.columnAxis], dz = a.spacing[g.sliceAxis];
  // A positive thickness in the layout overrides the slice spacing.
  const double thickness = l.thickness > 0 ? l.thickness : dz;
  double sliceStep[3] = {0, 0, 0};
  // The patient-space step from one stored slice to the next.
  sliceStep[g.sliceAxis] = l.sliceSign * dz;
  std::error_code ec;

  if (l.format != Format::Directory) {
    // Errors from creating the parent directory are ignored; a failure shows up when the file is
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // NotDicom and NotImage replace the whole file, so nothing else is written.
    if (l.fault == Fault::NotDicom) return writeText(path, error);
    if (l.fault == Fault::NotImage) return writeNotImage(path, error);
    const bool enhanced = l.format == Format::EnhancedMultiFrame;
    gdcm::DataSet ds;
    putCommon(ds, l, g, enhanced ? kEnhancedMRImage : kMRImage, l.seriesUID + ".1", 1);
    putString(ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(g.slices));
    double first[3];
    slicePosition(a, g, l, 0, first);
    // Enhanced files put spacing, orientation and optional rescale into the shared functional
    // groups (5200,9229), and give each frame its own position item in the per-frame groups
    // (5200,9230).
    if (enhanced) {
      gdcm::DataSet measures, orient, transform, shared;
      putSpacing(measures, l, dx, dy, thickness);
      putString(orient, 0x0020, 0x0037, gdcm::VR::DS, join(orientation(g)));
      putSequence(shared, 0x0028, 0x9110, {measures});
      putSequence(shared, 0x0020, 0x9116, {orient});
      if (l.writeRescale) {
        putString(transform, 0x0028, 0x1052, gdcm::VR::DS, number(l.intercept));
        putString(transform, 0x0028, 0x1053, gdcm::VR::DS, number(l.slope));
        // The enhanced form always writes a Rescale Type, defaulting to "US"; the classic forms
        // write it only when it is set.
        putString(transform, 0x0028, 0x1054, gdcm::VR::LO, l.rescaleType.empty() ? "US" : l.rescaleType);
        putSequence(shared, 0x0028, 0x9145, {transform});
      }
      putSequence(ds, 0x5200, 0x9229, {shared});
      std::vector<gdcm::DataSet> frames;
      for (int t = 0; t < g.slices; ++t) {
        double p[3];
        slicePosition(a, g, l, t, p);
        // At frame faultSlice, NonUniformSpacing adds 0.3 of a step and DuplicatePosition moves
        // the frame back one step onto its predecessor. FramesOutAndBack puts the last frame back
        // at the first frame's position.
        if (l.fault == Fault::NonUniformSpacing && t == l.faultSlice)
          for (int k = 0; k < 3; ++k) p[k] += 0.3 * sliceStep[k];
        if (l.fault == Fault::DuplicatePosition && t == l.faultSlice)
          for (int k = 0; k < 3; ++k) p[k] -= sliceStep[k];
        if (l.fault == Fault::FramesOutAndBack && t == g.slices - 1) slicePosition(a, g, l, 0, p);
        gdcm::DataSet position;
        putString(position, 0x0020, 0x0032, gdcm::VR::DS, join({p[0], p[1], p[2]}));
        frames.push_back(oneItem(0x0020, 0x9113, position));
      }
      putSequence(ds, 0x5200, 0x9230, frames);
    } else {
      // A classic multi-frame file carries only the first slice's position; the other frames are
      // implied by the normal and the spacing.
      putString(ds, 0x0020, 0x0032, gdcm::VR::DS, join({first[0], first[1], first[2]}));
      putString(ds, 0x0020, 0x0037, gdcm::VR::DS, join(orientation(g)));
      putSpacing(ds, l, dx, dy, thickness);
      if (l.writeRescale) {
        putString(ds, 0x0028, 0x1052, gdcm::VR::DS, number(l.intercept));
        putString(ds, 0x0028, 0x1053, gdcm::VR::DS, number(l.slope));
        if (!l.rescaleType.empty()) putString(ds, 0x0028, 0x1054, gdcm::VR::LO, l.rescaleType);
      }
    }
    if (!l.units.empty()) putString(ds, 0x0054, 0x1001, gdcm::VR::CS, l.units);
    std::vector<char> pixels, slice;
    // The pixel data holds every slice in stored order, one after another.
    for (int t = 0; t < g.slices; ++t) {
      sliceSamples(a, g, l, t, slice);
      pixels.insert(pixels.end(), slice.begin(), slice.end());
    }
    const double none[3] = {0, 0, 0};
    // These two Fault values need a previous position, so they are skipped here; in an enhanced
    // file they were already applied per frame above.
    if (l.fault != Fault::NonUniformSpacing && l.fault != Fault::DuplicatePosition)
      applyFault(ds, l, g, pixels, g.slices, none, sliceStep);
    putPixelData(ds, pixels, l);
    return writeDataSet(ds, path, error);
  }

  // In the directory form, unlike the single-file path, a failure to create the directory is
  // reported.
  std::filesystem::create_directories(path, ec);
  if (ec) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  // File numbers 0 to slices-1. With shuffleNames they are shuffled from seed, which repeats the
  // same order for the same seed, so name order need not match slice order.
  std::vector<int> names(g.slices);
  std::iota(names.begin(), names.end(), 0);
  if (l.shuffleNames) {
    std::mt19937 rng(l.seed);
    std::shuffle(names.begin(), names.end(), rng);
  }
  std::vector<char> pixels;
  double previous[3] = {0, 0, 0};
  for (int t = 0; t < g.slices; ++t) {
    char name[64];
    // Prefix "planea_" with number 0 gives "planea_0000.dcm"; the 64-byte buffer cuts off longer
    // names.
    std::snprintf(name, sizeof name, "%s%04d.dcm", l.filePrefix.c_str(), names[t]);
    const std::string file = path + "/" + name;
    // Only the one slice at index faultSlice receives the Fault; a value outside 0 to slices-1
    // leaves every file intact.
    const bool faulty = t == l.faultSlice;
    if (faulty && l.fault == Fault::NotImage) {
      if (!writeNotImage(file, error)) return false;
      continue;
    }
    gdcm::DataSet ds;
    putCommon(ds, l, g, kMRImage, l.seriesUID + "." + std::to_string(t + 1), t + 1);
    // Entries of seriesNumbers override Series Number slice by slice; slices without an entry keep
    // the "1" from putCommon.
    if (t < static_cast<int>(l.seriesNumbers.size()))
      putString(ds, 0x0020, 0x0011, gdcm::VR::IS, std::to_string(l.seriesNumbers[t]));
    double p[3];
    slicePosition(a, g, l, t, p);
    // Each slice is moved t * dz along the row direction from the first slice, instead of along
    // the slice axis.
    if (l.fault == Fault::SlidingPositions) {
      slicePosition(a, g, l, 0, p);
      for (int k = 0; k < 3; ++k) p[k] += t * dz * g.rowDir[k];
    }
    if (l.writePositions) putString(ds, 0x0020, 0x0032, gdcm::VR::DS, join({p[0], p[1], p[2]}));
    putString(ds, 0x0020, 0x0037, gdcm::VR::DS, join(orientation(g)));
    if (l.writeSliceLocation) putString(ds, 0x0020, 0x1041, gdcm::VR::DS, number(p[g.sliceAxis]));
    putSpacing(ds, l, dx, dy, thickness);
    if (l.writeRescale) {
      putString(ds, 0x0028, 0x1052, gdcm::VR::DS, number(l.intercept));
      putString(ds, 0x0028, 0x1053, gdcm::VR::DS, number(l.slope));
      if (!l.rescaleType.empty()) putString(ds, 0x0028, 0x1054, gdcm::VR::LO, l.rescaleType);
    }
    if (!l.units.empty()) putString(ds, 0x0054, 0x1001, gdcm::VR::CS, l.units);
    sliceSamples(a, g, l, t, pixels);
    if (faulty && l.fault != Fault::NotDicom) {
      if (l.fault == Fault::FramesTooMany) putString(ds, 0x0028, 0x0008, gdcm::VR::IS, "1");
      applyFault(ds, l, g, pixels, 1, previous, sliceStep);
    }
    putPixelData(ds, pixels, l);
    if (!writeDataSet(ds, file, error)) return false;
    // previous is updated only after a successful write and not for a NotImage slice; at t=0 it is
    // still all zero.
    for (int k = 0; k < 3; ++k) previous[k] = p[k];
  }
  // For NotDicom, the slices stay intact and a text file is added beside them.
  if (l.fault == Fault::NotDicom) return writeText(path + "/notes.txt", error);
  return true;
}

// Rows along X, columns along Y and slices along Z, all in the positive direction, with 16 bits
// allocated and 12 stored; other fields keep their Layout defaults.
Layout axialLayout() {
  Layout layout;
  layout.rowAxis = AXIS_X;
  layout.columnAxis = AXIS_Y;
  layout.rowSign = layout.columnSign = layout.sliceSign = 1;
  layout.bitsAllocated = 16;
  layout.bitsStored = 12;
  return layout;
}

namespace {

// Rewrites the image of `path` in place with another transfer syntax.
bool recompress(const std::string& path, const gdcm::TransferSyntax& syntax, std::string* error) {
  // Reads the image, converts its transfer syntax, and writes it back to the same path using the
  // file read, so the other attributes are kept.
  gdcm::ImageReader reader;
  reader.SetFileName(path.c_str());
  if (!reader.Read()) {
    if (error) *error = path + ": cannot be read as an image";
    return false;
  }
  gdcm::ImageChangeTransferSyntax change;
  change.SetTransferSyntax(syntax);
  change.SetInput(reader.GetImage());
  if (!change.Change()) {
    if (error) *error = path + ": cannot be compressed";
    return false;
  }
  gdcm::ImageWriter writer;
  writer.SetFileName(path.c_str());
  writer.SetFile(reader.GetFile());
  writer.SetImage(change.GetOutput());
  if (!writer.Write()) {
    if (error) *error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace

bool recompressRLE(const std::string& path, std::string* error) {
  return recompress(path, gdcm::TransferSyntax::RLELossless, error);
}

bool recompressJPEGLossless(const std::string& path, std::string* error) {
  return recompress(path, gdcm::TransferSyntax::JPEGLosslessProcess14_1, error);
}

namespace {

// A missing file yields an empty string, which splitFile then rejects.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Little endian; the caller must ensure that p+1 (p+3 for get32) lies inside b.
uint16_t get16(const std::string& b, std::size_t p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[p]) | static_cast<uint8_t>(b[p + 1]) << 8);
}
uint32_t get32(const std::string& b, std::size_t p) { return get16(b, p) | uint32_t(get16(b, p + 2)) << 16; }

// big selects the most significant byte first.
void put16(std::string& out, uint16_t v, bool big) {
  if (big) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
  } else {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  }
}
void put32(std::string& out, uint32_t v, bool big) {
  if (big) {
    put16(out, static_cast<uint16_t>(v >> 16), true);
    put16(out, static_cast<uint16_t>(v & 0xffff), true);
  } else {
    put16(out, static_cast<uint16_t>(v & 0xffff), false);
    put16(out, static_cast<uint16_t>(v >> 16), false);
  }
}

// In explicit VR, these VRs have 2 reserved bytes and a 4-byte length; every other VR has a 2-byte
// length.
bool longVR(const std::string& vr) {
  for (const char* v : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
    if (vr == v) return true;
  return false;
}

// Size in bytes of one value when swapping to big endian; 1 means bytes are copied in order, as
// for strings and OB.
int swapUnit(const std::string& vr) {
  if (vr == "US" || vr == "SS" || vr == "OW" || vr == "AT") return 2;
  if (vr == "UL" || vr == "SL" || vr == "FL" || vr == "OF" || vr == "OL") return 4;
  if (vr == "FD" || vr == "OD" || vr == "SV" || vr == "UV" || vr == "OV") return 8;
  return 1;
}

constexpr uint32_t kUndefinedLength = 0xffffffffu;

// Converts explicit little-endian elements from `in` at `pos` (up to an item
// end when `inItem`) into `out`: implicit VR, or explicit big endian.
bool convertElements(const std::string& in, std::size_t& pos, bool inItem, bool implicit, bool big, std::string& out) {
  // Element headers are at least 8 bytes; the loop ends at the end of the data or at an item
  // delimiter.
  while (pos + 8 <= in.size()) {
    const uint16_t group = get16(in, pos), element = get16(in, pos + 2);
    // An item delimiter (FFFE,E00D) is copied with zero length. It is accepted only inside an
    // item; at the top level it makes the call fail.
    if (group == 0xfffe && element == 0xe00d) {
      put16(out, group, big);
      put16(out, element, big);
      put32(out, 0, big);
      pos += 8;
      return inItem;
    }
    // In the explicit little-endian input, the VR is at bytes 4-5. Long VRs keep their length at
    // offset 8 and their value at 12; short VRs keep it at 6 and their value at 8.
    const std::string vr = in.substr(pos + 4, 2);
    uint32_t length;
    std::size_t value;
    if (longVR(vr)) {
      length = get32(in, pos + 8);
      value = pos + 12;
    } else {
      length = get16(in, pos + 6);
      value = pos + 8;
    }
    put16(out, group, big);
    put16(out, element, big);
    // Implicit output is tag plus a 4-byte length with no VR; reencode requests it only together
    // with little endian.
    if (implicit) {
      put32(out, length, false);
    } else {
      out += vr;
      if (longVR(vr)) {
        out += std::string(2, '\0');
        put32(out, length, big);
      } else {
        put16(out, static_cast<uint16_t>(length), big);
      }
    }
    pos = value;
    if (vr == "SQ") {
      // Items of undefined or defined length, each converted.
      const std::size_t end = length == kUndefinedLength ? in.size() : value + length;
      while (pos + 8 <= end) {
        const uint16_t g = get16(in, pos), e = get16(in, pos + 2);
        const uint32_t itemLength = get32(in, pos + 4);
        put16(out, g, big);
        put16(out, e, big);
        if (g == 0xfffe && e == 0xe0dd) {
          put32(out, 0, big);
          pos += 8;
          break;
        }
        if (itemLength != kUndefinedLength) return false;  // writeSeries writes undefined lengths only
        put32(out, kUndefinedLength, big);
        pos += 8;
        if (!convertElements(in, pos, true, implicit, big, out)) return false;
      }
      continue;
    }
    // A non-sequence element must have a defined length that fits inside the input.
    if (length == kUndefinedLength || value + length > in.size()) return false;
    // For big endian, each value unit is reversed: OW bytes 34 12 become 12 34, and string bytes
    // are copied as they are.
    const int unit = big ? swapUnit(vr) : 1;
    for (std::size_t i = 0; i < length; i += unit)
      for (int b = unit - 1; b >= 0; --b) out += in[value + i + b];
    pos = value + length;
  }
  // Running out of data is success only at the top level; an item that never closes makes the call
  // fail.
  return !inItem;
}

// Splits a file into preamble + meta elements (without the group length)
// and its data set.
bool splitFile(const std::string& bytes, std::string& metaElements, std::string& dataSet) {
  // Requires the 128-byte preamble and "DICM". It keeps the group 0002 elements except the group
  // length and Transfer Syntax, because metaFor writes both again.
  if (bytes.size() < 132 || bytes.compare(128, 4, "DICM") != 0) return false;
  std::size_t pos = 132;
  metaElements.clear();
  while (pos + 8 <= bytes.size() && get16(bytes, pos) == 0x0002) {
    const std::string vr = bytes.substr(pos + 4, 2);
    const std::size_t header = longVR(vr) ? 12 : 8;
    const uint32_t length = longVR(vr) ? get32(bytes, pos + 8) : get16(bytes, pos + 6);
    const uint16_t element = get16(bytes, pos + 2);
    if (element != 0x0000 && element != 0x0010) metaElements += bytes.substr(pos, header + length);
    pos += header + length;
  }
  dataSet = bytes.substr(pos);
  return true;
}

// Preamble, "DICM" and the meta information naming `transferSyntax`.
std::string metaFor(const std::string& otherElements, std::string transferSyntax) {
  // A UID is padded with NUL to even length.
  if (transferSyntax.size() % 2) transferSyntax += '\0';
  std::string ts;
  put16(ts, 0x0002, false);
  put16(ts, 0x0010, false);
  ts += "UI";
  put16(ts, static_cast<uint16_t>(transferSyntax.size()), false);
  ts += transferSyntax;
  // Meta elements stay in tag order: (0002,0010) goes before any later one.
  std::string before, after;
  std::size_t pos = 0;
  while (pos + 8 <= otherElements.size()) {
    const std::string vr = otherElements.substr(pos + 4, 2);
    const std::size_t header = longVR(vr) ? 12 : 8;
    const uint32_t length = longVR(vr) ? get32(otherElements, pos + 8) : get16(otherElements, pos + 6);
    (get16(otherElements, pos + 2) < 0x0010 ? before : after) += otherElements.substr(pos, header + length);
    pos += header + length;
  }
  // Meta elements numbered below 0x0010 go before the new Transfer Syntax and the rest after it,
  // so the tags stay in order.
  const std::string elements = before + ts + after;
  // 128 zero bytes, "DICM", then (0002,0000) UL holding the byte count of the meta elements that
  // follow.
  std::string out(128, '\0');
  out += "DICM";
  put16(out, 0x0002, false);
  put16(out, 0x0000, false);
  out += "UL";
  put16(out, 4, false);
  put32(out, static_cast<uint32_t>(elements.size()), false);
  return out + elements;
}

std::string deflateRaw(const std::string& data) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Negative window bits give a raw deflate stream with no zlib header or checksum.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus slack leaves enough room to finish in a single Z_FINISH call.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // The deflated data set is padded to even length.
  if (out.size() % 2) out += '\0';
  return out;
}

}  // namespace

// Rewrites the file in place. ExplicitLittle returns without writing, because writeDataSet already
// produced that form. Implicit and big-endian go through convertElements, and Deflated compresses
// the data-set bytes unchanged.
bool reencode(const std::string& path, Encoding encoding, std::string* error) {
  const std::string bytes = readAll(path);
  std::string meta, dataSet;
  if (!splitFile(bytes, meta, dataSet)) {
    if (error) *error = path + ": not a DICOM file with meta information";
    return false;
  }
  std::string out;
  switch (encoding) {
    case Encoding::ExplicitLittle:
      return true;
    case Encoding::ImplicitLittle:
    case Encoding::ExplicitBig: {
      const bool big = encoding == Encoding::ExplicitBig;
      std::string converted;
      std::size_t pos = 0;
      if (!convertElements(dataSet, pos, false, !big, big, converted)) {
        if (error) *error = path + ": cannot be converted";
        return false;
      }
      out = metaFor(meta, big ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2") + converted;
      break;
    }
    case Encoding::Deflated:
      out = metaFor(meta, "1.2.840.10008.1.2.1.99") + deflateRaw(dataSet);
      break;
  }
  if (!writeAll(path, out)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Only the meta Transfer Syntax changes and the data set bytes stay as they were, so the file can
// name a syntax its data does not use.
bool setTransferSyntax(const std::string& path, const std::string& uid, std::string* error) {
  std::string meta, dataSet;
  if (!splitFile(readAll(path), meta, dataSet)) {
    if (error) *error = path + ": not a DICOM file with meta information";
    return false;
  }
  if (!writeAll(path, metaFor(meta, uid) + dataSet)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Treats the last match of the tag bytes as Pixel Data in explicit little endian with a 4-byte
// length at offset 8. It adds extra to that length and appends extra zero bytes: 8192 plus 2 gives
// 8194.
bool padPixelData(const std::string& path, int extra, std::string* error) {
  std::string bytes = readAll(path);
  // Pixel Data is the last element: (7FE0,0010) OB/OW, 4-byte length.
  const std::string tag("\xe0\x7f\x10\x00", 4);
  const std::size_t at = bytes.rfind(tag);
  if (at == std::string::npos || at + 12 > bytes.size()) {
    if (error) *error = path + ": no pixel data";
    return false;
  }
  const uint32_t length = get32(bytes, at + 8) + static_cast<uint32_t>(extra);
  std::string len;
  put32(len, length, false);
  bytes.replace(at + 8, 4, len);
  bytes += std::string(static_cast<std::size_t>(extra), '\0');
  if (!writeAll(path, bytes)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Remove's result is not checked, so the file is rewritten even if the tag was absent.
bool removeAttribute(const std::string& path, uint16_t group, uint16_t element, std::string* error) {
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  if (!reader.Read()) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  reader.GetFile().GetDataSet().Remove(gdcm::Tag(group, element));
  gdcm::Writer writer;
  writer.SetFileName(path.c_str());
  writer.SetFile(reader.GetFile());
  if (!writer.Write()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Lays out an export folder: README, thumbnail, a non-image DICOMDIR, a localizer series in
// DICOM/0001, and the two anatomies in 0002 and 0003. An anatomy with no values is skipped.
bool writeArchiveFolder(const std::string& dir, const Anatomy& first, const Anatomy& second, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "/DICOM", ec);
  {
    std::ofstream readme(dir + "/README");
    readme << "Exported by the archive. Open the DICOM folder with a viewer.\n";
    std::ofstream thumb(dir + "/thumbnail.jpg", std::ios::binary);
    thumb << std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9", 22);
  }
  Layout report;
  report.format = Format::MultiFrame;
  report.fault = Fault::NotImage;
  // The report layout is multi-frame with NotImage, so DICOMDIR is the SR data set and not an
  // image.
  if (!writeSeries(makeBox(2, 2, 2, 1, 1, 1, 0), report, dir + "/DICOMDIR", error)) return false;
  // The localizer: one slice in each orientation, one series.
  const int axes[3][2] = {{AXIS_X, AXIS_Y}, {AXIS_Y, AXIS_Z}, {AXIS_X, AXIS_Z}};
  for (int k = 0; k < 3; ++k) {
    Layout l;
    l.rowAxis = axes[k][0];
    l.columnAxis = axes[k][1];
    l.seriesUID = "1.2.826.0.1.3680043.9.7423.1.7";
    l.seriesNumbers = {1};
    l.seriesDescription = "localizer";
    l.filePrefix = std::string("plane") + static_cast<char>('a' + k) + "_";
    // The slice axis is given a size of 1, so each plane is a single file. The prefixes planea_,
    // planeb_ and planec_ keep the three files, all numbered 0000, apart in one folder under a
    // shared series UID.
    const int slice = 3 - l.rowAxis - l.columnAxis;
    int n[3] = {8, 8, 8};
    n[slice] = 1;
    if (!writeSeries(makeBox(n[0], n[1], n[2], 1, 1, 1, 300), l, dir + "/DICOM/0001", error)) return false;
  }
  if (!first.values.empty()) {
    Layout l = axialLayout();
    l.seriesUID = "1.2.826.0.1.3680043.9.7423.1.8";
    // One entry per slice along n[2], so every axial file gets Series Number 3.
    l.seriesNumbers.assign(first.n[2], 3);
    l.seriesDescription = "T1 axial";
    if (!writeSeries(first, l, dir + "/DICOM/0002", error)) return false;
  }
  if (!second.values.empty()) {
    Layout l;  // sagittal
    l.seriesUID = "1.2.826.0.1.3680043.9.7423.1.9";
    // Series Number 5 goes to as many slices as second.n[0].
    l.seriesNumbers.assign(second.n[0], 5);
    l.seriesDescription = "T2 sagittal";
    if (!writeSeries(second, l, dir + "/DICOM/0003", error)) return false;
  }
  return true;
}

bool loadNifti(const std::string& path, Anatomy* anatomy, std::string* error, int scale) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // gzread also reads an uncompressed file as it is, so both .nii and .nii.gz files load.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return refuse("cannot open");
  std::vector<char> data;
  char chunk[1 << 16];
  int n = 0;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  gzclose(f);
  // 352 bytes is the 348-byte header plus the 4 extension bytes.
  if (data.size() < 352) return refuse("too short for a NIfTI-1 header");
  auto i16 = [&](std::size_t o) {
    int16_t v;
    std::memcpy(&v, &data[o], 2);
    return v;
  };
  auto f32 = [&](std::size_t o) {
    float v;
    std::memcpy(&v, &data[o], 4);
    return v;
  };
  int32_t headerSize;
  std::memcpy(&headerSize, data.data(), 4);
  // Any other header size, such as a byte-swapped one, is refused.
  if (headerSize != 348) return refuse("not a little-endian NIfTI-1 file");
  // Standard NIfTI-1 offsets: dim[1..3] at 42-46, datatype at 70, vox_offset at 108, pixdim[1..3]
  // at 80-88, sform_code at 254, and the srow rows from 280.
  const int dims[3] = {i16(42), i16(44), i16(46)};
  const int datatype = i16(70);
  const std::size_t offset = static_cast<std::size_t>(f32(108));
  // Datatype 2 is uint8, 4 is int16 and 512 is uint16; every other code is refused.
  int bytes = datatype == 2 ? 1 : (datatype == 4 || datatype == 512) ? 2 : 0;
  if (!bytes) return refuse("only 8- and 16-bit integer volumes are supported");
  for (int d : dims)
    if (d < 1 || d > 4096) return refuse("bad dimensions");
  const std::size_t count = static_cast<std::size_t>(dims[0]) * dims[1] * dims[2];
  if (data.size() < offset + count * bytes) return refuse("truncated voxel data");
  // Direction of each voxel axis in RAS from the sform (or, without one, the
  // identity): only axis-aligned volumes are supported.
  int rasAxis[3] = {0, 1, 2}, rasSign[3] = {1, 1, 1};
  double spacing[3] = {f32(80), f32(84), f32(88)};
  // With an sform, each voxel axis c needs exactly one nonzero srow entry. Its row gives the RAS
  // axis, its sign the direction, and its magnitude replaces pixdim: an entry of -0.9 in column 0
  // of srow_x means axis i runs along -R with spacing 0.9.
  if (i16(254) > 0) {
    for (int c = 0; c < 3; ++c) {
      int axis = -1;
      for (int r = 0; r < 3; ++r) {
        const float v = f32(280 + 16 * r + 4 * c);
        if (std::fabs(v) > 1e-6f) {
          if (axis >= 0) return refuse("oblique volumes are not supported");
          axis = r;
          rasSign[c] = v > 0 ? 1 : -1;
          spacing[c] = std::fabs(v);
        }
      }
      if (axis < 0) return refuse("degenerate sform");
      rasAxis[c] = axis;
    }
  }
  Anatomy a;
  int voxelAxisOf[3];
  // Inverts the axis mapping, so anatomy axis p takes its size and spacing from the voxel axis
  // that points along it.
  for (int c = 0; c < 3; ++c) voxelAxisOf[rasAxis[c]] = c;
  for (int p = 0; p < 3; ++p) {
    a.n[p] = dims[voxelAxisOf[p]];
    a.spacing[p] = spacing[voxelAxisOf[p]];
  }
  a.values.assign(count, 0);
  // RAS to patient (LPS): X and Y change sign.
  const int lpsFlip[3] = {-1, -1, 1};
  int idx[3];
  for (idx[2] = 0; idx[2] < dims[2]; ++idx[2])
    for (idx[1] = 0; idx[1] < dims[1]; ++idx[1])
      for (idx[0] = 0; idx[0] < dims[0]; ++idx[0]) {
        // The source index has x varying fastest, as NIfTI stores voxels.
        const std::size_t src =
            idx[0] + static_cast<std::size_t>(dims[0]) * (idx[1] + static_cast<std::size_t>(dims[1]) * idx[2]);
        int v = 0;
        if (bytes == 1) {
          v = static_cast<uint8_t>(data[offset + src]);
        } else {
          uint16_t u;
          std::memcpy(&u, &data[offset + 2 * src], 2);
          // Negative int16 values are clamped to 0.
          v = datatype == 4 ? std::max<int>(0, static_cast<int16_t>(u)) : u;
        }
        int p[3];
        for (int c = 0; c < 3; ++c) {
          const int axis = rasAxis[c];
          // Anatomy axes run in LPS, so an axis is reversed when its RAS sign times the flip is
          // negative. With the identity, i runs along +R and is reversed (dims[0]-1-i), while Z
          // keeps its order.
          const bool forward = rasSign[c] * lpsFlip[axis] > 0;
          p[axis] = forward ? idx[c] : dims[c] - 1 - idx[c];
        }
        // Values are multiplied by scale and capped at 65535: 300 * 300 becomes 65535.
        a.at(p[0], p[1], p[2]) = static_cast<uint16_t>(std::min(65535, v * scale));
      }
  *anatomy = std::move(a);
  return true;
}

}  // namespace dicomfixture
