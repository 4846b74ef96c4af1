// Synthetic DICOM series for tests, tools and benchmarks.
//
// A test describes the anatomy once, in patient axes, and writes it in any
// acquisition layout; after import every layout must give the same volume in
// the fixed layout (x towards posterior, y towards superior, z towards the
// patient's left). Example:
//
//   dicomfixture::Anatomy head = dicomfixture::makeBox(12, 10, 8, 1.0, 1.0, 2.0, 100);
//   head.at(10, 1, 7) = 4000;                    // a marker: left, anterior, superior
//   dicomfixture::Layout layout;                 // sagittal slices, one file each
//   layout.rowAxis = 0; layout.columnAxis = 1;   // or axial slices...
//   dicomfixture::writeSeries(head, layout, dir);
//   Import import(dir);                          // voxel (1, 7, 10) holds the marker
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/DCMDataStruct.h"

namespace dicomfixture {

// Patient axes of DICOM: X towards the patient's left, Y posterior, Z superior.
enum PatientAxis { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };

// Voxel values on a grid aligned with the patient axes: index i runs
// towards the patient's left (+X), j towards posterior (+Y), k towards
// superior (+Z). Spacing in millimetres per axis.
struct Anatomy {
  int n[3] = {0, 0, 0};
  double spacing[3] = {1, 1, 1};
  std::vector<uint16_t> values;
  uint16_t& at(int i, int j, int k) { return values[index(i, j, k)]; }
  uint16_t at(int i, int j, int k) const { return values[index(i, j, k)]; }
  std::size_t index(int i, int j, int k) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(n[0]) * (j + static_cast<std::size_t>(n[1]) * k);
  }
};

// An anatomy of nx x ny x nz voxels, all `value`.
Anatomy makeBox(int nx, int ny, int nz, double sx, double sy, double sz, uint16_t value);
// Sets the voxels from `from` up to, not including, `to` (i, j, k) to `value`.
void fillBlock(Anatomy& anatomy, const std::array<int, 3>& from, const std::array<int, 3>& to, uint16_t value);
// A graded anatomy: every voxel gets a distinct-ish value from its indices
// (useful to see that no voxel moved wrongly), below `maxValue`.
Anatomy makeGradient(int nx, int ny, int nz, double sx, double sy, double sz, uint16_t maxValue);

// Where an anatomical voxel (i, j, k) lies in the imported volume's fixed
// layout: x = j (posterior), y = k (superior), z = i (left). The fixed
// layout has width n[1], height n[2], depth n[0].
struct Voxel {
  int x, y, z;
};
inline Voxel fixedLayoutVoxel(int i, int j, int k) { return Voxel{j, k, i}; }
// Empty when an imported record (8- or 16-bit samples) holds `anatomy` in the
// fixed layout, value by value; else its first difference, as text.
std::string compareWithAnatomy(const _DCMDataStruct& record, const Anatomy& anatomy);

enum class Format {
  Directory,           // one file per slice (MR Image Storage)
  MultiFrame,          // one MR Image Storage file with Number of Frames; no per-frame positions
  EnhancedMultiFrame,  // Enhanced MR with shared and per-frame functional groups
};

// Broken inputs. Directory faults hit slice `faultSlice` (in stored order).
enum class Fault {
  None,
  FramesTooMany,             // Number of Frames larger than the pixel data holds
  PixelDataShort,            // pixel data one row short
  RowsZero,                  // Rows 0
  RowsTooLarge,              // Rows 5000 (pixel data sized to match)
  SamplesPerPixel3,          // Samples per Pixel 3
  BitsStoredZero,            // Bits Stored 0
  BitsStoredAboveAllocated,  // Bits Stored = Bits Allocated + 1
  OtherSeries,               // another Series Instance UID
  OtherRows,                 // one row fewer than the others (pixel data sized to match)
  OtherBits,                 // Bits Stored differs
  OtherOrientation,          // orientation tilted by 0.01
  DuplicatePosition,         // same Image Position (Patient) as the previous slice
  NonUniformSpacing,         // the slice moved by 30 % of the spacing
  MissingPosition,           // one slice without Image Position (Patient)
  NotDicom,                  // a text file (in a directory: an extra file)
  NotImage,                  // a DICOM file of a non-image SOP class (structured report)
  UnknownSopClass,           // an image whose SOP Class UID no DICOM dictionary knows
  SlidingPositions,          // directory: positions advance along the rows, not across the planes
  FramesOutAndBack,          // enhanced: the last frame lies where the first does
};

struct Layout {
  // Patient axes of the image rows (direction of increasing column index) and
  // columns (increasing row index); the slices stack along the third axis.
  int rowAxis = AXIS_Y;
  int columnAxis = AXIS_Z;
  // +1 or -1: whether rows, columns and stored slices run along or against
  // their patient axis. A plain multi-frame file has no per-frame positions,
  // so its frames always follow rowDirection x columnDirection and
  // sliceSign is ignored for it.
  int rowSign = 1;
  int columnSign = -1;
  int sliceSign = 1;
  Format format = Format::Directory;
  int bitsAllocated = 16;  // 8, 16 or 32
  int bitsStored = 16;
  // 32-bit floating-point samples in Float Pixel Data (7FE0,0008), with no
  // Bits Stored, High Bit or Pixel Representation; bitsAllocated must be 32.
  bool floatSamples = false;
  // Signed samples: the raw sample is value - signedOffset, Pixel
  // Representation 1.
  bool isSigned = false;
  int signedOffset = 0;
  // Written as Rescale Slope/Intercept: in the functional groups of an
  // enhanced file, at the top level otherwise.
  double slope = 1;
  double intercept = 0;
  bool writeRescale = false;
  // Rescale Type (0028,1054) written beside the rescale when not empty (an
  // enhanced file with a rescale carries "US" otherwise).
  std::string rescaleType;
  // Units (0054,1001) at the top level when not empty.
  std::string units;
  // Directory: the Series Number of each stored slice (empty: 1 for all).
  std::vector<int> seriesNumbers;
  // File names in a random order not matching the slice order.
  bool shuffleNames = false;
  unsigned seed = 1;
  // Attributes a directory slice carries.
  bool writePositions = true;
  bool writeSliceLocation = true;
  // Slice Thickness written (<= 0: the slice spacing).
  double thickness = 0;
  // Whether Slice Thickness and Pixel Spacing are written at all.
  bool writeThickness = true;
  bool writePixelSpacing = true;
  // Image Type (0008,0008), when not empty (for example "ORIGINAL\\PRIMARY\\M\\MOSAIC").
  std::string imageType;
  // Directory: names of the slice files (prefix + 4 digits + ".dcm").
  std::string filePrefix = "slice_";
  Fault fault = Fault::None;
  int faultSlice = 1;
  std::string seriesUID = "1.2.826.0.1.3680043.9.7423.1.1";
  std::string patientName = "Phantom^Test";
  std::string seriesDescription = "synthetic series";
};

// Short text for a layout (for test names and messages).
std::string describe(const Layout& layout);

// Writes `anatomy` in `layout`: a directory (created, files "slice_NNNN.dcm")
// or one file at `path`. Values must fit the bits; false with a message.
bool writeSeries(const Anatomy& anatomy, const Layout& layout, const std::string& path, std::string* error = nullptr);

// Rewrites the DICOM image file at `path` with RLE Lossless compressed pixel
// data (the library decodes it on import).
bool recompressRLE(const std::string& path, std::string* error = nullptr);

// Rewrites the DICOM image file at `path` with JPEG Lossless (process 14,
// first-order prediction) compressed pixel data.
bool recompressJPEGLossless(const std::string& path, std::string* error = nullptr);

// Transfer syntaxes a file written by writeSeries can be rewritten in.
enum class Encoding {
  ExplicitLittle,  // as written
  ImplicitLittle,  // Implicit VR Little Endian
  ExplicitBig,     // Explicit VR Big Endian (every number byte-swapped)
  Deflated,        // Deflated Explicit VR Little Endian
};
// Rewrites the uncompressed explicit little-endian file at `path` (as
// writeSeries writes it) in `encoding`, with its meta information naming it.
bool reencode(const std::string& path, Encoding encoding, std::string* error = nullptr);
// Names another transfer syntax in the file's meta information, leaving the
// data set as it is.
bool setTransferSyntax(const std::string& path, const std::string& uid, std::string* error = nullptr);
// Appends `extra` bytes (zeros) to the value of the file's Pixel Data (an
// uncompressed explicit little-endian file as writeSeries writes it).
bool padPixelData(const std::string& path, int extra, std::string* error = nullptr);
// Removes an attribute from a file (top level).
bool removeAttribute(const std::string& path, uint16_t group, uint16_t element, std::string* error = nullptr);

// A folder as CDs and archive exports lay it out, under `dir`:
//   README, thumbnail.jpg (not DICOM), DICOMDIR (a DICOM file that is no image),
//   DICOM/0001/   a localizer: three single slices in three orientations,
//                 Series Number 1, "localizer"
//   DICOM/0002/   `first` as axial slices, Series Number 3, "T1 axial"
//   DICOM/0003/   `second` as sagittal slices, Series Number 5, "T2 sagittal"
// (either series may be left out with an empty anatomy).
bool writeArchiveFolder(const std::string& dir, const Anatomy& first, const Anatomy& second,
                        std::string* error = nullptr);

// Axial slices with rows along the patient's X and columns along Y, every
// index running with its axis: the layout nyra-colin2dcm writes by default
// (16 bits allocated, 12 stored).
Layout axialLayout();

// All 48 layouts of 6 axis assignments x 8 direction signs in one format.
std::vector<Layout> allLayouts(Format format);

// Reads a NIfTI-1 volume (.nii or .nii.gz, 8- or 16-bit integers, axes
// aligned with the patient axes) into an anatomy. Values are multiplied by
// `scale`.
bool loadNifti(const std::string& path, Anatomy* anatomy, std::string* error = nullptr, int scale = 1);

}  // namespace dicomfixture
