#include "data/Import.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numeric>
#include <sstream>

#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmMediaStorage.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTransferSyntax.h>

#include "data/DicomCheck.h"
#include "data/LargeBuffer.h"
#include "data/Progress.h"

namespace {

constexpr int kMaxDimension = 4096;

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// An image reader whose data set is read first and checked before the
// image (and its pixel buffer geometry) is built from it.
// The file is read into memory and its structure checked before the DICOM
// library parses it: the library aborts on some truncated files.
class CheckedImageReader : public gdcm::ImageReader {
 public:
  // Reads and checks the file into `bytes` (reused from file to file, so
  // that it is not allocated and cleared for every slice); false with a
  // reason when it is refused. `bytes` must outlive the reader's use.
  bool load(const std::string& name, uint64_t budget, std::vector<char>& bytes, std::string& reason) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) {
      reason = "not a regular file.";
      return false;
    }
    const auto size = std::filesystem::file_size(name, ec);
    std::ifstream in(name, std::ios::binary);
    if (!in || ec) {
      reason = "the file cannot be opened.";
      return false;
    }
    if (size > budget) {
      reason = "the file is larger than the memory available for a volume.";
      return false;
    }
    if (bytes.size() != static_cast<std::size_t>(size)) bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
      reason = "the file cannot be read.";
      return false;
    }
    std::string why;
    if (!DicomCheck_structure(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why)) {
      reason = "the file cannot be read as DICOM (" + why + ").";
      return false;
    }
    buffer = std::make_unique<DicomCheck_MemoryBuffer>(bytes.data(), bytes.size());
    stream = std::make_unique<std::istream>(buffer.get());
    SetStream(*stream);
    return true;
  }
  bool readDataSet() { return gdcm::Reader::Read(); }
  // Builds the image of the data set read; its pixel buffer is decoded with
  // the data set's transfer syntax.
  bool buildImage(const gdcm::MediaStorage& ms) {
    if (!ReadImage(ms)) return false;
    GetImage().SetTransferSyntax(GetFile().GetHeader().GetDataSetTransferSyntax());
    return true;
  }

 private:
  std::unique_ptr<DicomCheck_MemoryBuffer> buffer;
  std::unique_ptr<std::istream> stream;
};

// ---- attribute access -----------------------------------------------------

const gdcm::Tag kPatientName(0x0010, 0x0010);
const gdcm::Tag kSeriesUID(0x0020, 0x000e);
const gdcm::Tag kSeriesDescription(0x0008, 0x103e);
const gdcm::Tag kSeriesNumber(0x0020, 0x0011);
const gdcm::Tag kRows(0x0028, 0x0010);
const gdcm::Tag kColumns(0x0028, 0x0011);
const gdcm::Tag kNumberOfFrames(0x0028, 0x0008);
const gdcm::Tag kSliceLocation(0x0020, 0x1041);
const gdcm::Tag kPixelSpacing(0x0028, 0x0030);
const gdcm::Tag kSliceThickness(0x0018, 0x0050);
const gdcm::Tag kSharedGroups(0x5200, 0x9229);
const gdcm::Tag kPerFrameGroups(0x5200, 0x9230);
const gdcm::Tag kPixelMeasures(0x0028, 0x9110);
const gdcm::Tag kPixelValueTransformation(0x0028, 0x9145);
const gdcm::Tag kPlanePosition(0x0020, 0x9113);
const gdcm::Tag kPlaneOrientation(0x0020, 0x9116);
const gdcm::Tag kRescaleIntercept(0x0028, 0x1052);
const gdcm::Tag kRescaleSlope(0x0028, 0x1053);
const gdcm::Tag kSamplesPerPixel(0x0028, 0x0002);
const gdcm::Tag kBitsAllocated(0x0028, 0x0100);
const gdcm::Tag kBitsStored(0x0028, 0x0101);
const gdcm::Tag kHighBit(0x0028, 0x0102);
const gdcm::Tag kPixelRepresentation(0x0028, 0x0103);
const gdcm::Tag kImagePosition(0x0020, 0x0032);
const gdcm::Tag kImageOrientation(0x0020, 0x0037);
const gdcm::Tag kPixelData(0x7fe0, 0x0010);
const gdcm::Tag kFloatPixelData(0x7fe0, 0x0008);
const gdcm::Tag kDoubleFloatPixelData(0x7fe0, 0x0009);

bool stringValue(const gdcm::DataSet& ds, const gdcm::Tag& tag, std::string& out) {
  if (!ds.FindDataElement(tag)) return false;
  const gdcm::ByteValue* bv = ds.GetDataElement(tag).GetByteValue();
  if (!bv || bv->GetPointer() == nullptr) return false;
  std::string s(bv->GetPointer(), bv->GetLength());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  std::size_t first = 0;
  while (first < s.size() && s[first] == ' ') ++first;
  out = s.substr(first);
  return true;
}

// Decimal values of a DS or IS attribute (backslash separated); false when
// absent, empty or when a value is not a number.
bool numberValues(const gdcm::DataSet& ds, const gdcm::Tag& tag, std::vector<double>& out) {
  std::string s;
  if (!stringValue(ds, tag, s) || s.empty()) return false;
  out.clear();
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find('\\', start);
    if (end == std::string::npos) end = s.size();
    std::size_t a = start, b = end;
    while (a < b && s[a] == ' ') ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\0')) --b;
    if (a < b && s[a] == '+') ++a;
    double v = 0;
    auto res = std::from_chars(s.data() + a, s.data() + b, v);
    if (a == b || res.ec != std::errc() || res.ptr != s.data() + b || !std::isfinite(v)) return false;
    out.push_back(v);
    start = end + 1;
  }
  return !out.empty();
}

bool numberValue(const gdcm::DataSet& ds, const gdcm::Tag& tag, double& out) {
  std::vector<double> v;
  if (!numberValues(ds, tag, v)) return false;
  out = v[0];
  return true;
}

bool ushortValue(const gdcm::DataSet& ds, const gdcm::Tag& tag, bool bigEndian, uint16_t& out) {
  if (!ds.FindDataElement(tag)) return false;
  const gdcm::ByteValue* bv = ds.GetDataElement(tag).GetByteValue();
  if (!bv || bv->GetLength() < 2 || bv->GetPointer() == nullptr) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bv->GetPointer());
  out = bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  return true;
}

// The data set of item `index` (1-based) of a sequence; the sequence is kept
// alive by `holder`.
const gdcm::DataSet* sequenceItem(const gdcm::DataSet& ds, const gdcm::Tag& tag, std::size_t index,
                                  gdcm::SmartPointer<gdcm::SequenceOfItems>& holder) {
  if (!ds.FindDataElement(tag)) return nullptr;
  holder = ds.GetDataElement(tag).GetValueAsSQ();
  if (!holder || holder->GetNumberOfItems() < index) return nullptr;
  return &holder->GetItem(index).GetNestedDataSet();
}

// The nested data set at item 1 of `inner` inside item `index` of `outer`.
bool nestedItem(const gdcm::DataSet& ds, const gdcm::Tag& outer, std::size_t index, const gdcm::Tag& inner,
                gdcm::SmartPointer<gdcm::SequenceOfItems>& h1, gdcm::SmartPointer<gdcm::SequenceOfItems>& h2,
                const gdcm::DataSet** out) {
  const gdcm::DataSet* item = sequenceItem(ds, outer, index, h1);
  if (!item) return false;
  *out = sequenceItem(*item, inner, 1, h2);
  return *out != nullptr;
}

// ---- what one file holds ---------------------------------------------------

struct FileInfo {
  std::string name;
  bool hasSeriesUID = false;
  std::string seriesUID, patientName, seriesDescription;
  uint16_t rows = 0, columns = 0, samplesPerPixel = 1;
  uint16_t bitsAllocated = 0, bitsStored = 0, highBit = 0, pixelRepresentation = 0;
  bool hasFrames = false;
  int64_t frames = 1;
  bool hasSliceLocation = false;
  double sliceLocation = 0;
  double seriesNumber = 0;
  bool hasPosition = false;
  Vec3 position{0, 0, 0};
  Vec3 row{1, 0, 0}, column{0, 1, 0};
  // Per-frame positions of a multi-frame file (empty when not every frame has one).
  std::vector<Vec3> framePositions;
  float dx = 0, dy = 0, dz = 0;
  float slope = 1, intercept = 0;
  DataType dataType = DATA_UNKNOWN;
  uint64_t bytes = 0;  // rows x columns x frames x bytes per sample
  // Pixel Data, or Float / Double Float Pixel Data for floating-point samples.
  gdcm::Tag pixelTag = kPixelData;
};

// Spacing from the pixel measures of a functional-group sequence.
bool GetSpacingValuesFromSequence(const gdcm::DataSet& ds, const gdcm::Tag& tag, FileInfo& f) {
  gdcm::SmartPointer<gdcm::SequenceOfItems> h1, h2;
  const gdcm::DataSet* m = nullptr;
  if (!nestedItem(ds, tag, 1, kPixelMeasures, h1, h2, &m)) return false;
  std::vector<double> sp;
  if (numberValues(*m, kPixelSpacing, sp) && sp.size() >= 2) {
    f.dy = static_cast<float>(sp[0]);
    f.dx = static_cast<float>(sp[1]);
  }
  double t = 0;
  if (numberValue(*m, kSliceThickness, t)) {
    f.dz = static_cast<float>(t);
    return true;
  }
  return false;
}

bool GetInterceptSlopeValueFromSequence(const gdcm::DataSet& ds, const gdcm::Tag& tag, FileInfo& f) {
  gdcm::SmartPointer<gdcm::SequenceOfItems> h1, h2;
  const gdcm::DataSet* m = nullptr;
  if (!nestedItem(ds, tag, 1, kPixelValueTransformation, h1, h2, &m)) return false;
  double v = 0;
  if (!numberValue(*m, kRescaleIntercept, v)) return false;
  f.intercept = static_cast<float>(v);
  if (!numberValue(*m, kRescaleSlope, v)) return false;
  f.slope = static_cast<float>(v);
  return true;
}

bool orientationFrom(const gdcm::DataSet& ds, FileInfo& f) {
  std::vector<double> o;
  if (!numberValues(ds, kImageOrientation, o) || o.size() != 6) return false;
  f.row = {o[0], o[1], o[2]};
  f.column = {o[3], o[4], o[5]};
  return true;
}

bool positionFrom(const gdcm::DataSet& ds, Vec3& p) {
  std::vector<double> v;
  if (!numberValues(ds, kImagePosition, v) || v.size() != 3) return false;
  p = {v[0], v[1], v[2]};
  return true;
}

std::string fmt(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Reads the attributes of one data set and checks that its pixel data can
// be read safely. `reason` says why not.
bool ReadImageMetadata(const gdcm::File& file, FileInfo& f, std::string& reason) {
  const gdcm::DataSet& ds = file.GetDataSet();
  const bool bigEndian = file.GetHeader().GetDataSetTransferSyntax().GetSwapCode() == gdcm::SwapCode::BigEndian;

  f.hasSeriesUID = stringValue(ds, kSeriesUID, f.seriesUID);
  stringValue(ds, kPatientName, f.patientName);
  stringValue(ds, kSeriesDescription, f.seriesDescription);
  numberValue(ds, kSeriesNumber, f.seriesNumber);

  if (!ushortValue(ds, kRows, bigEndian, f.rows)) f.rows = 0;
  if (!ushortValue(ds, kColumns, bigEndian, f.columns)) f.columns = 0;
  if (!ushortValue(ds, kSamplesPerPixel, bigEndian, f.samplesPerPixel)) f.samplesPerPixel = 1;
  ushortValue(ds, kBitsAllocated, bigEndian, f.bitsAllocated);
  ushortValue(ds, kBitsStored, bigEndian, f.bitsStored);
  ushortValue(ds, kHighBit, bigEndian, f.highBit);
  ushortValue(ds, kPixelRepresentation, bigEndian, f.pixelRepresentation);

  // Floating-point samples stand in their own element and carry no Bits
  // Stored: they use every allocated bit.
  if (!ds.FindDataElement(kPixelData)) {
    for (const gdcm::Tag& tag : {kFloatPixelData, kDoubleFloatPixelData}) {
      if (!ds.FindDataElement(tag)) continue;
      const uint16_t bits = tag == kFloatPixelData ? 32 : 64;
      if (f.bitsAllocated != bits) {
        reason = "Bits Allocated " + std::to_string(f.bitsAllocated) + " does not fit " + std::to_string(bits) +
                 "-bit floating-point pixel data.";
        return false;
      }
      f.pixelTag = tag;
      f.bitsStored = bits;
      f.highBit = static_cast<uint16_t>(bits - 1);
      f.pixelRepresentation = 0;
      break;
    }
  }

  if (ds.FindDataElement(kNumberOfFrames)) {
    double frames = 0;
    if (!numberValue(ds, kNumberOfFrames, frames) || frames != std::floor(frames)) {
      reason = "Number of Frames is not a whole number.";
      return false;
    }
    f.hasFrames = true;
    f.frames = frames < 0 ? -1 : frames > 1e9 ? 1000000000 : static_cast<int64_t>(frames);
  } else {
    f.hasSliceLocation = numberValue(ds, kSliceLocation, f.sliceLocation);
  }

  if (f.rows == 0 || f.rows > kMaxDimension || f.columns == 0 || f.columns > kMaxDimension) {
    reason = "the image size " + std::to_string(f.columns) + " x " + std::to_string(f.rows) + " is outside 1 to " +
             std::to_string(kMaxDimension) + ".";
    return false;
  }
  if (f.frames < 1 || f.frames > kMaxDimension) {
    reason = "Number of Frames " + std::to_string(f.frames) + " is outside 1 to " + std::to_string(kMaxDimension) + ".";
    return false;
  }
  if (f.samplesPerPixel != 1) {
    reason =
        "Samples per Pixel is " + std::to_string(f.samplesPerPixel) + "; only grey-scale images (1) can be imported.";
    return false;
  }
  if (f.bitsAllocated != 8 && f.bitsAllocated != 16 && f.bitsAllocated != 32 && f.bitsAllocated != 64) {
    reason = "Bits Allocated " + std::to_string(f.bitsAllocated) + " is not supported (8, 16, 32 or 64).";
    return false;
  }
  if (f.bitsStored == 0 || f.bitsStored > f.bitsAllocated) {
    reason = "Bits Stored " + std::to_string(f.bitsStored) + " does not fit Bits Allocated " +
             std::to_string(f.bitsAllocated) + ".";
    return false;
  }
  if (f.highBit >= f.bitsAllocated || f.highBit + 1 < f.bitsStored) f.highBit = static_cast<uint16_t>(f.bitsStored - 1);
  if (f.pixelRepresentation > 1) {
    reason = "Pixel Representation " + std::to_string(f.pixelRepresentation) + " is not valid.";
    return false;
  }
  switch (f.bitsAllocated) {
    case 8:
      f.dataType = DATA_8BIT;
      break;
    case 16:
      f.dataType = DATA_16BIT;
      break;
    case 32:
      f.dataType = f.pixelTag == kFloatPixelData ? DATA_FLOAT : DATA_32BIT;
      break;
    default:
      f.dataType = DATA_DOUBLE;
      break;
  }
  f.bytes = static_cast<uint64_t>(f.rows) * f.columns * static_cast<uint64_t>(f.frames) * (f.bitsAllocated / 8);

  if (!ds.FindDataElement(f.pixelTag)) {
    reason = "the file holds no pixel data.";
    return false;
  }
  const gdcm::DataElement& pixels = ds.GetDataElement(f.pixelTag);
  if (const gdcm::ByteValue* bv = pixels.GetByteValue()) {
    const uint64_t length = bv->GetLength();
    if (length != f.bytes && length != f.bytes + 1) {
      reason = "the pixel data holds " + std::to_string(length) + " bytes, but " + std::to_string(f.columns) + " x " +
               std::to_string(f.rows) + " x " + std::to_string(f.frames) + " frames of " +
               std::to_string(f.bitsAllocated) + " bits need " + std::to_string(f.bytes) + ".";
      return false;
    }
  } else if (const gdcm::SequenceOfFragments* frags = pixels.GetSequenceOfFragments()) {
    if (frags->GetNumberOfFragments() < 1 ||
        (f.frames > 1 && frags->GetNumberOfFragments() < static_cast<uint64_t>(f.frames))) {
      reason = "the compressed pixel data holds fewer fragments than its " + std::to_string(f.frames) + " frames.";
      return false;
    }
  } else {
    reason = "the pixel data is empty.";
    return false;
  }

  // Geometry.
  bool oriented = orientationFrom(ds, f);
  if (!oriented) {
    gdcm::SmartPointer<gdcm::SequenceOfItems> h1, h2;
    const gdcm::DataSet* o = nullptr;
    if (nestedItem(ds, kSharedGroups, 1, kPlaneOrientation, h1, h2, &o) ||
        nestedItem(ds, kPerFrameGroups, 1, kPlaneOrientation, h1, h2, &o))
      oriented = orientationFrom(*o, f);
  }
  if (!oriented && ds.FindDataElement(kPerFrameGroups)) {
    reason = "the functional groups hold no Image Orientation (Patient).";
    return false;
  }
  if (oriented) {
    const double nr = norm(f.row), nc = norm(f.column);
    if (nr < 0.9 || nr > 1.1 || nc < 0.9 || nc > 1.1 || std::fabs(dot(f.row, f.column)) > 0.05) {
      reason = "Image Orientation (Patient) does not hold two perpendicular unit vectors.";
      return false;
    }
  }
  f.hasPosition = positionFrom(ds, f.position);
  if (ds.FindDataElement(kPerFrameGroups)) {
    gdcm::SmartPointer<gdcm::SequenceOfItems> items = ds.GetDataElement(kPerFrameGroups).GetValueAsSQ();
    if (items && items->GetNumberOfItems() > 0) {
      if (items->GetNumberOfItems() != static_cast<uint64_t>(f.frames)) {
        reason = "the per-frame functional groups hold " + std::to_string(items->GetNumberOfItems()) + " items for " +
                 std::to_string(f.frames) + " frames.";
        return false;
      }
      std::vector<Vec3> positions;
      for (std::size_t i = 1; i <= items->GetNumberOfItems(); ++i) {
        gdcm::SmartPointer<gdcm::SequenceOfItems> h;
        const gdcm::DataSet* p = sequenceItem(items->GetItem(i).GetNestedDataSet(), kPlanePosition, 1, h);
        Vec3 v;
        if (!p || !positionFrom(*p, v)) break;
        positions.push_back(v);
      }
      if (positions.size() == static_cast<std::size_t>(f.frames)) f.framePositions = std::move(positions);
    }
  }
  if (!f.hasPosition && !f.framePositions.empty()) {
    f.hasPosition = true;
    f.position = f.framePositions.front();
  }

  // Spacing, lowest priority first.
  GetSpacingValuesFromSequence(ds, kSharedGroups, f);
  GetSpacingValuesFromSequence(ds, kPerFrameGroups, f);
  std::vector<double> sp;
  double thickness = 0;
  if (numberValues(ds, kPixelSpacing, sp) && sp.size() >= 2 && numberValue(ds, kSliceThickness, thickness)) {
    f.dy = static_cast<float>(sp[0]);
    f.dx = static_cast<float>(sp[1]);
    f.dz = static_cast<float>(thickness);
  }
  if (!GetInterceptSlopeValueFromSequence(ds, kSharedGroups, f) &&
      !GetInterceptSlopeValueFromSequence(ds, kPerFrameGroups, f)) {
    f.slope = 1;
    f.intercept = 0;
  }
  return true;
}

// True when the file's media storage (SOP class) is an image class.
bool ValidateMediaStorageIsImage(const gdcm::File& file, std::string& reason) {
  gdcm::MediaStorage ms;
  ms.SetFromFile(file);
  if (ms == gdcm::MediaStorage::MS_END) {
    std::cerr << "Unknown MediaStorage" << std::endl;
    reason = "the file is not a DICOM image (unknown SOP class).";
    return false;
  }
  if (!gdcm::MediaStorage::IsImage(ms)) {
    reason = std::string("the file is not a DICOM image (") + ms.GetString() + ").";
    return false;
  }
  return true;
}

// Reads one file's data set and its attributes; the pixel data stays in the
// reader until copied out.
bool openFile(CheckedImageReader& reader, const std::string& name, uint64_t budget, std::vector<char>& bytes,
              FileInfo& f, std::string& reason) {
  f.name = name;
  if (!reader.load(name, budget, bytes, reason)) {
    std::cerr << "Failed to read: " << name << std::endl;
    return false;
  }
  if (!reader.readDataSet()) {
    std::cerr << "Failed to read: " << name << std::endl;
    reason = "the file cannot be read as DICOM.";
    return false;
  }
  return ValidateMediaStorageIsImage(reader.GetFile(), reason) && ReadImageMetadata(reader.GetFile(), f, reason);
}

// True when the samples of the file read by `reader` are copied as they are
// stored: uncompressed little-endian, with the length checked against rows x
// columns x frames x bytes per sample.
bool storedAsIs(CheckedImageReader& reader, const FileInfo& f) {
  const gdcm::File& file = reader.GetFile();
  const gdcm::TransferSyntax ts = file.GetHeader().GetDataSetTransferSyntax();
  const gdcm::ByteValue* bv = file.GetDataSet().GetDataElement(f.pixelTag).GetByteValue();
  return bv && !ts.IsEncapsulated() && ts.GetSwapCode() != gdcm::SwapCode::BigEndian && bv->GetLength() >= f.bytes;
}

// Everything else is decoded by the library: before anything is allocated for
// it, the library's idea of the image must match the checked attributes.
bool prepareImageData(CheckedImageReader& reader, const FileInfo& f, std::string& reason) {
  if (storedAsIs(reader, f)) return true;
  if (f.pixelTag != kPixelData) {
    reason = "floating-point pixel data is only read uncompressed and little-endian.";
    return false;
  }
  gdcm::MediaStorage ms;
  ms.SetFromFile(reader.GetFile());
  if (!reader.buildImage(ms)) {
    std::cerr << "Could not read image from: " << f.name << std::endl;
    reason = "the image cannot be decoded.";
    return false;
  }
  const gdcm::Image& image = reader.GetImage();
  const unsigned int* dims = image.GetDimensions();
  const uint64_t frames = image.GetNumberOfDimensions() > 2 ? dims[2] : 1;
  if (dims[0] != f.columns || dims[1] != f.rows || frames != static_cast<uint64_t>(f.frames) ||
      image.GetPixelFormat().GetSamplesPerPixel() != 1 || static_cast<uint64_t>(image.GetBufferLength()) != f.bytes) {
    reason = "the decoder's image size (" + std::to_string(image.GetBufferLength()) +
             " bytes) disagrees with the attributes (" + std::to_string(f.bytes) + " bytes).";
    return false;
  }
  return true;
}

// Copies (or decodes) the pixel data of the file read by `reader`, prepared
// by prepareImageData, into `dst`, which holds exactly f.bytes bytes.
bool ReadImageData(CheckedImageReader& reader, const FileInfo& f, uint8_t* dst, std::string& reason) {
  if (storedAsIs(reader, f)) {
    std::memcpy(dst, reader.GetFile().GetDataSet().GetDataElement(f.pixelTag).GetByteValue()->GetPointer(), f.bytes);
    return true;
  }
  if (!reader.GetImage().GetBuffer(reinterpret_cast<char*>(dst))) {
    std::cerr << "Could not read image from: " << f.name << std::endl;
    reason = "the image cannot be decoded.";
    return false;
  }
  return true;
}

// The samples of the file read by `reader` as one block: where they are
// stored when they are copied as they are, else decoded into `scratch`.
const uint8_t* sliceSamples(CheckedImageReader& reader, const FileInfo& f, std::vector<uint8_t>& scratch,
                            std::string& reason) {
  if (storedAsIs(reader, f))
    return reinterpret_cast<const uint8_t*>(
        reader.GetFile().GetDataSet().GetDataElement(f.pixelTag).GetByteValue()->GetPointer());
  if (scratch.size() != f.bytes) scratch.resize(f.bytes);
  return ReadImageData(reader, f, scratch.data(), reason) ? scratch.data() : nullptr;
}

// Slice direction and spacing from stored positions. `names` names the
// slices for messages.
bool directionFromPositions(const std::vector<Vec3>& p, const std::vector<std::string>& names, const Vec3& normal,
                            Vec3& dir, double& spacing, std::string& reason) {
  const std::size_t n = p.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (norm(sub(p[i + 1], p[i])) < 1e-3) {
      reason = names[i] + " and " + names[i + 1] + " have the same Image Position (Patient).";
      return false;
    }
  }
  Vec3 u = sub(p.back(), p.front());
  const double length = norm(u);
  for (double& c : u) c /= length;
  // The slices must follow one another across their planes (a gantry tilt
  // or an oblique stack is fine, a stack that slides within the plane not).
  if (std::fabs(dot(u, normal)) < 0.5 * norm(normal)) {
    reason = "the slice positions do not advance across the image planes.";
    return false;
  }
  spacing = length / static_cast<double>(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double d = dot(sub(p[i + 1], p[i]), u);
    if (std::fabs(d - spacing) > 0.01 * spacing) {
      reason = "the slices are not evenly spaced: " + names[i] + " and " + names[i + 1] + " are " + fmt(d) +
               " mm apart, the series " + fmt(spacing) + " mm on average.";
      return false;
    }
  }
  dir = u;
  return true;
}

// Slice order: true when `a` comes first. Series Number, then Image
// Position (Patient) x, y and z, each descending.
bool sortFunc(const FileInfo& a, const FileInfo& b) {
  if (a.seriesNumber != b.seriesNumber) return a.seriesNumber > b.seriesNumber;
  for (int k = 0; k < 2; ++k)
    if (a.position[k] != b.position[k]) return a.position[k] > b.position[k];
  return a.position[2] > b.position[2];
}

void fillMetadata(_DCMDataStruct& r, const FileInfo& f) {
  r.patientName = f.patientName;
  r.serieUID = f.seriesUID;
  r.serieDescription = f.seriesDescription;
  r.height = f.rows;
  r.width = f.columns;
  r.dx = f.dx;
  r.dy = f.dy;
  r.dz = f.dz;
  r.slope = f.slope;
  r.intercept = f.intercept;
  r.bitsAllocated = f.bitsAllocated;
  r.bitsStored = f.bitsStored;
  r.highBit = f.highBit;
  r.pixelRepresentation = f.pixelRepresentation;
  r.dataType = f.dataType;
  for (int i = 0; i < 3; ++i) {
    r.rowDirection[i] = static_cast<float>(f.row[i]);
    r.columnDirection[i] = static_cast<float>(f.column[i]);
    r.origin[i] = static_cast<float>(f.position[i]);
  }
  const Vec3 n = cross(f.row, f.column);
  for (int i = 0; i < 3; ++i) r.sliceDirection[i] = static_cast<float>(n[i]);
}

void setSliceDirection(_DCMDataStruct& r, const Vec3& d) {
  for (int i = 0; i < 3; ++i) r.sliceDirection[i] = static_cast<float>(d[i]);
}

bool checkBudget(uint64_t voxelBytes, uint64_t elementSize, uint64_t budget, const std::string& name,
                 std::string& reason) {
  const uint64_t total = voxelBytes + 4 * (voxelBytes / elementSize);
  if (total > budget) {
    reason = name + ": the volume needs " + std::to_string(total / (1024 * 1024)) +
             " MiB with its control volume, more than the " + std::to_string(budget / (1024 * 1024)) +
             " MiB available.";
    return false;
  }
  return true;
}

std::string warningFor(const _DCMDataStruct& r, const std::string& path) {
  if (DataType_isDisplayable(r.dataType)) return std::string();
  const char* what = r.dataType == DATA_32BIT    ? "32-bit integer"
                     : r.dataType == DATA_DOUBLE ? "64-bit floating-point"
                                                 : "floating-point";
  return "The volume " + path + " holds " + what + " samples. It was imported but cannot be displayed.";
}

// ---- reorientation ----------------------------------------------------------

int dominantAxis(const float v[3]) {
  const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  if (ax > ay && ax > az) return 0;
  if (ay > ax && ay > az) return 1;
  return 2;
}

// out[x sx + y sy + z sz] = src[off0[x] + off1[y] + off2[z]], with (sx, sy,
// sz) the destination strides. Of the output's y and z
// axes, the one whose source samples lie closest together is tiled together
// with x, one plane of the other axis at a time: a tile then reads 32 source
// cache lines and writes 32 whole output lines, both of which stay in the
// first-level cache while it is copied.
template <typename T>
void gather(const T* src, T* dst, const int nd[3], const int64_t dstStride[3], const std::vector<int64_t>& off0,
            const std::vector<int64_t>& off1, const std::vector<int64_t>& off2) {
  const std::vector<int64_t>* off[3] = {&off0, &off1, &off2};
  auto sourceStride = [&](int k) {
    return nd[k] > 1 ? std::llabs((*off[k])[1] - (*off[k])[0]) : std::numeric_limits<long long>::max();
  };
  const int a = sourceStride(1) <= sourceStride(2) ? 1 : 2;
  const int t = 3 - a;
  const int64_t* ox = off0.data();
  const int64_t* oa = off[a]->data();
  constexpr int B = 32;
  for (int it = 0; it < nd[t]; ++it) {
    const T* planeSrc = src + (*off[t])[it];
    T* planeDst = dst + it * dstStride[t];
    for (int a0 = 0; a0 < nd[a]; a0 += B) {
      const int a1 = std::min(nd[a], a0 + B);
      for (int x0 = 0; x0 < nd[0]; x0 += B) {
        const int x1 = std::min(nd[0], x0 + B);
        for (int ia = a0; ia < a1; ++ia) {
          const T* s = planeSrc + oa[ia];
          T* d = planeDst + ia * dstStride[a];
          for (int x = x0; x < x1; ++x) d[x * dstStride[0]] = s[ox[x]];
        }
      }
    }
  }
}

// gather() for the element size of a data type.
void gatherElements(std::size_t es, const uint8_t* src, uint8_t* dst, const int nd[3], const int64_t dstStride[3],
                    const std::vector<int64_t>* off) {
  switch (es) {
    case 1:
      gather(src, dst, nd, dstStride, off[0], off[1], off[2]);
      break;
    case 2:
      gather(reinterpret_cast<const uint16_t*>(src), reinterpret_cast<uint16_t*>(dst), nd, dstStride, off[0], off[1],
             off[2]);
      break;
    case 4:
      gather(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst), nd, dstStride, off[0], off[1],
             off[2]);
      break;
    default:
      gather(reinterpret_cast<const uint64_t*>(src), reinterpret_cast<uint64_t*>(dst), nd, dstStride, off[0], off[1],
             off[2]);
      break;
  }
}

// Reorders the planes of a volume of dimensions nd along its axis m: plane t
// takes what plane from[t] held. One pass, in place, with a buffer of one
// line of planes.
void permutePlanes(uint8_t* data, const int nd[3], int m, std::size_t es, const std::vector<int>& from) {
  const int n = nd[m];
  bool identity = true;
  for (int t = 0; t < n; ++t) identity = identity && from[t] == t;
  if (identity) return;
  const int64_t stride[3] = {static_cast<int64_t>(es), static_cast<int64_t>(es) * nd[0],
                             static_cast<int64_t>(es) * nd[0] * nd[1]};
  // A segment is the run of bytes one plane holds within one "outer" unit.
  const int64_t segment = m == 0 ? static_cast<int64_t>(es) : stride[1];
  const int64_t outerCount = m == 0 ? static_cast<int64_t>(nd[1]) * nd[2] : m == 1 ? nd[2] : nd[1];
  const int64_t outerStride = m == 1 ? stride[2] : stride[1];
  std::vector<uint8_t> line(static_cast<std::size_t>(segment * n));
  for (int64_t o = 0; o < outerCount; ++o) {
    uint8_t* base = data + o * outerStride;
    for (int t = 0; t < n; ++t) std::memcpy(&line[t * segment], base + t * stride[m], segment);
    for (int t = 0; t < n; ++t) std::memcpy(base + t * stride[m], &line[from[t] * segment], segment);
  }
}

// How the stored axes (columns, rows, slices) of an image map onto the fixed
// layout.
struct ReorientPlan {
  int dominant[3];
  bool flip[3];
  int newAxis[3];
  bool moveFlip[3];
};

// The plan for the row, column and slice vectors; false when two of them
// share a dominant axis. Only 8- and 16-bit voxels move.
bool planReorientation(const float* const vectors[3], bool movable, ReorientPlan& p) {
  for (int k = 0; k < 3; ++k) p.dominant[k] = dominantAxis(vectors[k]);
  if (p.dominant[0] == p.dominant[1] || p.dominant[1] == p.dominant[2] || p.dominant[0] == p.dominant[2]) return false;
  // The wanted sign of every dominant component is positive: x runs towards
  // posterior, y towards superior, z towards the patient's left.
  // New axis of each old axis: patient Y -> x, patient Z -> y, patient X -> z.
  static const int newAxisOfPatient[3] = {2, 0, 1};
  for (int k = 0; k < 3; ++k) {
    p.flip[k] = vectors[k][p.dominant[k]] < 0;
    p.newAxis[k] = movable ? newAxisOfPatient[p.dominant[k]] : k;
    p.moveFlip[k] = movable && p.flip[k];
  }
  return true;
}

// Offsets into a stored volume of dims (w, h, depth) for the new axes of a
// plan; the stored slice z lies at slot slots[z] (empty: z).
void planOffsets(const ReorientPlan& p, const int oldDims[3], const std::vector<int>& slots, int nd[3],
                 std::vector<int64_t> offsets[3]) {
  const int64_t w = oldDims[0], h = oldDims[1];
  for (int k = 0; k < 3; ++k) {
    const int m = p.newAxis[k];
    nd[m] = oldDims[k];
    std::vector<int64_t>& off = offsets[m];
    off.resize(oldDims[k]);
    for (int t = 0; t < oldDims[k]; ++t) {
      const int o = p.moveFlip[k] ? oldDims[k] - 1 - t : t;
      if (k == 0)
        off[t] = o;
      else if (k == 1)
        off[t] = o * w;
      else
        off[t] = static_cast<int64_t>(slots.empty() ? o : slots[o]) * w * h;
    }
  }
}

// Corrects the direction signs of a record for its plan (the stored slice
// direction is its sliceDirection, or rowDirection x columnDirection when that
// is zero) and stores the slice direction; false when the plan cannot be made.
bool reorientDirections(_DCMDataStruct* r, bool movable, ReorientPlan& plan) {
  float slice[3] = {r->sliceDirection[0], r->sliceDirection[1], r->sliceDirection[2]};
  if (slice[0] == 0 && slice[1] == 0 && slice[2] == 0) {
    const Vec3 c = cross({r->rowDirection[0], r->rowDirection[1], r->rowDirection[2]},
                         {r->columnDirection[0], r->columnDirection[1], r->columnDirection[2]});
    for (int i = 0; i < 3; ++i) slice[i] = static_cast<float>(c[i]);
  }
  float* vectors[3] = {r->rowDirection, r->columnDirection, slice};
  const float* const readOnly[3] = {vectors[0], vectors[1], vectors[2]};
  if (!planReorientation(readOnly, movable, plan)) return false;
  for (int k = 0; k < 3; ++k)
    if (plan.flip[k]) vectors[k][plan.dominant[k]] = -vectors[k][plan.dominant[k]];
  for (int i = 0; i < 3; ++i) r->sliceDirection[i] = slice[i];
  return true;
}

// Dimensions and spacings of a record moved as its plan moves its voxels.
void reorientDimensions(_DCMDataStruct* r, const ReorientPlan& plan) {
  const int oldDims[3] = {r->width, r->height, r->depth};
  const float oldSpacing[3] = {r->dx, r->dy, r->dz};
  int nd[3];
  float ns[3];
  for (int k = 0; k < 3; ++k) {
    nd[plan.newAxis[k]] = oldDims[k];
    ns[plan.newAxis[k]] = oldSpacing[k];
  }
  r->width = nd[0];
  r->height = nd[1];
  r->depth = nd[2];
  r->dx = ns[0];
  r->dy = ns[1];
  r->dz = ns[2];
}

}  // namespace

// ---- public functions ----------------------------------------------------------

bool isReadableDicomFile(const std::string& path) {
  try {
    CheckedImageReader reader;
    std::string reason;
    std::vector<char> bytes;
    return reader.load(path, Import::defaultMemoryBudget(), bytes, reason) && reader.readDataSet();
  } catch (...) {
    return false;
  }
}

int getImageDim(const std::string& path) {
  try {
    CheckedImageReader reader;
    std::string reason;
    std::vector<char> bytes;
    if (!reader.load(path, Import::defaultMemoryBudget(), bytes, reason) || !reader.readDataSet()) {
      std::cout << "Passo 3" << std::endl;
      return 0;
    }
    gdcm::MediaStorage ms;
    ms.SetFromFile(reader.GetFile());
    if (ms == gdcm::MediaStorage::MS_END) {
      std::cout << "Passo 4" << std::endl;
      return 0;
    }
    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    const bool be = reader.GetFile().GetHeader().GetDataSetTransferSyntax().GetSwapCode() == gdcm::SwapCode::BigEndian;
    uint16_t rows = 0, columns = 0;
    ushortValue(ds, kRows, be, rows);
    ushortValue(ds, kColumns, be, columns);
    double frames = 1;
    if (!numberValue(ds, kNumberOfFrames, frames)) frames = 1;
    if (rows > 1 && columns > 1) return 2 + (frames > 1 ? 1 : 0);
    if (rows > 1 || columns > 1) return 1;
    return 0;
  } catch (...) {
    std::cout << "Passo 3" << std::endl;
    return 0;
  }
}

uint64_t Import::defaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return uint64_t(2) << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

Import::Import(const std::string& path, ProgressObserver* progress, uint64_t memoryBudget)
    : budget(memoryBudget ? memoryBudget : defaultMemoryBudget()) {
  record.path = path;
  bool ok = false;
  try {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
      ok = importDirectory(path, progress);
    else if (std::filesystem::exists(path, ec))
      ok = importFile(path, progress);
    else
      ok = fail(path + ": the file does not exist.");
  } catch (const std::bad_alloc&) {
    ok = fail(path + ": not enough memory to import the volume.");
  } catch (const std::exception& e) {
    ok = fail(path + ": the DICOM data cannot be read (" + e.what() + ").");
  } catch (...) {
    ok = fail(path + ": the DICOM data cannot be read.");
  }
  if (!ok) {
    std::string keepPath = record.path;
    DCMData_reset(record);
    record.path = keepPath;
    return;
  }
  warning = warningFor(record, path);
  valid = true;
}

Import::~Import() = default;

bool Import::fail(const std::string& message) {
  error = message;
  return false;
}

bool Import::importFile(const std::string& path, ProgressObserver* progress) {
  record.numberOfSlices = 1;
  CheckedImageReader reader;
  FileInfo f;
  std::string reason;
  std::vector<char> bytes;
  if (!openFile(reader, path, budget, bytes, f, reason)) return fail(path + ": " + reason);
  if (!checkBudget(f.bytes, f.bitsAllocated / 8, budget, path, reason)) return fail(reason);
  if (!prepareImageData(reader, f, reason)) return fail(path + ": " + reason);
  if (progress) progress->begin("Reading DICOM file", 1);
  fillMetadata(record, f);
  record.depth = static_cast<int32_t>(f.frames);
  if (!f.hasFrames && f.hasSliceLocation) record.location = static_cast<float>(f.sliceLocation);
  record.bufferLength = static_cast<int64_t>(f.bytes);
  LargeBuffer_allocate(record.buffer, f.bytes);
  const bool copied = ReadImageData(reader, f, record.buffer.data(), reason);
  if (progress) {
    progress->step(1);
    progress->end();
  }
  if (!copied) return fail(path + ": " + reason);
  if (f.framePositions.size() >= 2) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < f.framePositions.size(); ++i) names.push_back("frame " + std::to_string(i + 1));
    Vec3 dir;
    double spacing = 0;
    if (!directionFromPositions(f.framePositions, names, cross(f.row, f.column), dir, spacing, reason))
      return fail(path + ": " + reason);
    setSliceDirection(record, dir);
    record.dz = static_cast<float>(spacing);
  }
  if (!ReorientImageVolume(&record)) {
    return fail(path + ": the image orientation is too oblique to be put into the axis layout.");
  }
  LargeBuffer_allocate(record.controlVolume, static_cast<std::size_t>(DCMData_controlVolumeSize(record)));
  return true;
}

bool Import::importDirectory(const std::string& path, ProgressObserver* progress) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (it->is_regular_file(fec)) names.push_back(it->path().string());
  }
  if (ec) return fail(path + ": the directory cannot be listed.");
  if (names.empty()) {
    std::cerr << "Import::Import() " << path << " does not exist on the system!" << std::endl;
    std::cerr << "Import::Import() No Dicom files or DICOMDIR were found: " << path << std::endl;
    return fail(path + ": the directory holds no files.");
  }
  if (names.size() > static_cast<std::size_t>(kMaxDimension))
    return fail(path + ": the directory holds " + std::to_string(names.size()) + " files, more than " +
                std::to_string(kMaxDimension) + " slices.");
  std::sort(names.begin(), names.end());
  const std::size_t n = names.size();
  record.numberOfSlices = static_cast<uint16_t>(n);

  if (progress) progress->begin("Reading DICOM files", static_cast<int64_t>(n));
  struct EndProgress {
    ProgressObserver* p;
    ~EndProgress() {
      if (p) p->end();
    }
  } endProgress{progress};

  std::vector<FileInfo> infos(n);
  std::string reason;
  std::vector<char> bytes;
  // 8- and 16-bit slices go straight to their place in the fixed layout, the
  // one the first slice's rows and columns choose, each stored slice in the
  // plane of its file's position in the listing; the planes are put in slice
  // order once every position is known. Other volumes are kept as stored.
  bool direct = false;
  ReorientPlan provisional;
  int nd[3] = {0, 0, 0};
  int64_t dstStride[3] = {1, 0, 0};
  std::vector<int64_t> sliceOffsets[3];
  std::vector<uint8_t> scratch;
  for (std::size_t i = 0; i < n; ++i) {
    CheckedImageReader reader;
    FileInfo& f = infos[i];
    if (!openFile(reader, names[i], budget, bytes, f, reason)) return fail(names[i] + ": " + reason);
    if (f.frames != 1)
      return fail(names[i] + ": the file holds " + std::to_string(f.frames) +
                  " frames; a directory must hold single 2D slices.");
    if (!prepareImageData(reader, f, reason)) return fail(names[i] + ": " + reason);
    const FileInfo& first = infos[0];
    if (i == 0) {
      if (!checkBudget(f.bytes * n, f.bitsAllocated / 8, budget, path, reason)) return fail(reason);
      LargeBuffer_allocate(record.buffer, f.bytes * n);
      if (!slotLayout && (f.dataType == DATA_8BIT || f.dataType == DATA_16BIT)) {
        float row[3], column[3], normal[3];
        const Vec3 c = cross(f.row, f.column);
        for (int k = 0; k < 3; ++k) {
          row[k] = static_cast<float>(f.row[k]);
          column[k] = static_cast<float>(f.column[k]);
          normal[k] = static_cast<float>(c[k]);
        }
        const float* const vectors[3] = {row, column, normal};
        direct = planReorientation(vectors, true, provisional);
        if (direct) {
          // The offsets of one slice: its columns and rows; the slice axis
          // has one plane, placed through the destination pointer.
          const int sliceDims[3] = {f.columns, f.rows, 1};
          planOffsets(provisional, sliceDims, std::vector<int>(), nd, sliceOffsets);
          nd[provisional.newAxis[2]] = static_cast<int>(n);
          dstStride[1] = nd[0];
          dstStride[2] = static_cast<int64_t>(nd[0]) * nd[1];
        }
      }
    } else {
      if (f.hasSeriesUID != first.hasSeriesUID || f.seriesUID != first.seriesUID)
        return fail(names[i] + ": the file belongs to another series (Series Instance UID \"" + f.seriesUID +
                    "\", not \"" + first.seriesUID + "\").");
      if (f.rows != first.rows || f.columns != first.columns)
        return fail(names[i] + ": the slice size " + std::to_string(f.columns) + " x " + std::to_string(f.rows) +
                    " differs from " + std::to_string(first.columns) + " x " + std::to_string(first.rows) +
                    " of the first slice.");
      if (f.bitsAllocated != first.bitsAllocated || f.bitsStored != first.bitsStored || f.highBit != first.highBit ||
          f.pixelRepresentation != first.pixelRepresentation)
        return fail(names[i] + ": the pixel format (bits or sign) differs from the first slice.");
      for (int k = 0; k < 3; ++k) {
        if (std::fabs(f.row[k] - first.row[k]) > 1e-3 || std::fabs(f.column[k] - first.column[k]) > 1e-3)
          return fail(names[i] + ": the image orientation differs from the first slice.");
      }
      if (f.hasPosition != first.hasPosition)
        return fail(names[i] + ": some slices have an Image Position (Patient) and others do not.");
    }
    if (direct) {
      const uint8_t* samples = sliceSamples(reader, f, scratch, reason);
      if (!samples) return fail(names[i] + ": " + reason);
      const std::size_t es = f.bitsAllocated / 8;
      int sliceNd[3] = {nd[0], nd[1], nd[2]};
      sliceNd[provisional.newAxis[2]] = 1;
      gatherElements(es, samples, record.buffer.data() + es * i * dstStride[provisional.newAxis[2]], sliceNd, dstStride,
                     sliceOffsets);
    } else if (!ReadImageData(reader, f, record.buffer.data() + f.bytes * i, reason)) {
      return fail(names[i] + ": " + reason);
    }
    if (progress) progress->step(static_cast<int64_t>(i + 1));
  }

  // Slice order: Series Number, then position, each descending.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sortFunc(infos[a], infos[b]); });

  const FileInfo& first = infos[order[0]];
  fillMetadata(record, first);
  record.depth = static_cast<int32_t>(n);
  if (first.hasSliceLocation) record.location = static_cast<float>(first.sliceLocation);
  record.bufferLength = static_cast<int64_t>(first.bytes * n);
  if (first.hasPosition && n >= 2) {
    std::vector<Vec3> positions;
    std::vector<std::string> sortedNames;
    for (int i : order) {
      positions.push_back(infos[i].position);
      sortedNames.push_back(names[i]);
    }
    Vec3 dir;
    double spacing = 0;
    if (!directionFromPositions(positions, sortedNames, cross(first.row, first.column), dir, spacing, reason))
      return fail(path + ": " + reason);
    setSliceDirection(record, dir);
    record.dz = static_cast<float>(spacing);
  }
  if (!direct) {
    if (!ReorientImageVolume(&record, order))
      return fail(path + ": the image orientation is too oblique to be put into the axis layout.");
  } else {
    ReorientPlan plan;
    _DCMDataStruct probe;
    for (int k = 0; k < 3; ++k) {
      probe.rowDirection[k] = record.rowDirection[k];
      probe.columnDirection[k] = record.columnDirection[k];
      probe.sliceDirection[k] = record.sliceDirection[k];
    }
    if (!reorientDirections(&probe, true, plan))
      return fail(path + ": the image orientation is too oblique to be put into the axis layout.");
    bool same = true;
    for (int k = 0; k < 3; ++k) same = same && plan.newAxis[k] == provisional.newAxis[k];
    for (int k = 0; k < 2; ++k) same = same && plan.moveFlip[k] == provisional.moveFlip[k];
    if (!same) {
      // The sorted first slice's orientation, within the tolerance allowed
      // between slices, chose other axes: read the series again as stored.
      std::string keepPath = record.path;
      DCMData_reset(record);
      record.path = keepPath;
      slotLayout = true;
      return importDirectory(path, progress);
    }
    reorientDirections(&record, true, plan);
    // Plane t of the slice axis holds the stored slice of sorted rank t (or
    // n - 1 - t where the slices run against the wanted direction).
    std::vector<int> from(n);
    for (std::size_t t = 0; t < n; ++t) from[t] = order[plan.moveFlip[2] ? n - 1 - t : t];
    permutePlanes(record.buffer.data(), nd, plan.newAxis[2], first.bitsAllocated / 8, from);
    reorientDimensions(&record, plan);
  }
  LargeBuffer_allocate(record.controlVolume, static_cast<std::size_t>(DCMData_controlVolumeSize(record)));
  return true;
}

bool Import::ReorientImageVolume(_DCMDataStruct* record) { return ReorientImageVolume(record, std::vector<int>()); }

bool Import::ReorientImageVolume(_DCMDataStruct* r, const std::vector<int>& sliceSlots) {
  if (!r) return false;
  const bool movable = r->dataType == DATA_8BIT || r->dataType == DATA_16BIT;
  ReorientPlan plan;
  if (!reorientDirections(r, movable, plan)) return false;

  const int oldDims[3] = {r->width, r->height, r->depth};
  const int64_t voxels = static_cast<int64_t>(oldDims[0]) * oldDims[1] * oldDims[2];
  const std::size_t es = DataType_elementSize(r->dataType);
  if (voxels <= 0 || r->buffer.size() < static_cast<std::size_t>(voxels) * es) return true;

  bool identity = true;
  for (int k = 0; k < 3; ++k) identity = identity && plan.newAxis[k] == k && !plan.moveFlip[k];
  for (std::size_t z = 0; z < sliceSlots.size(); ++z) identity = identity && sliceSlots[z] == static_cast<int>(z);
  if (identity) return true;

  int nd[3];
  std::vector<int64_t> offsets[3];
  planOffsets(plan, oldDims, sliceSlots, nd, offsets);
  LargeBytes out;
  LargeBuffer_allocate(out, static_cast<std::size_t>(voxels) * es);
  const int64_t dstStride[3] = {1, nd[0], static_cast<int64_t>(nd[0]) * nd[1]};
  gatherElements(es, r->buffer.data(), out.data(), nd, dstStride, offsets);
  r->buffer.swap(out);
  LargeBytes().swap(out);
  reorientDimensions(r, plan);
  return true;
}
