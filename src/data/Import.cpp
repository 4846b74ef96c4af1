#include "data/Import.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numeric>
#include <sstream>

#include <gdcmAttribute.h>
#include <gdcmDataSet.h>
#include <gdcmDirectionCosines.h>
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
#include "data/Reorient.h"
#include "data/Samples.h"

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
void (*readingListener)(const std::string&) = nullptr;

class CheckedImageReader : public gdcm::ImageReader {
 public:
  // Reads and checks the file into `bytes` (reused from file to file, so
  // that it is not allocated and cleared for every slice); false with a
  // reason when it is refused. `bytes` must outlive the reader's use.
  bool load(const std::string& name, uint64_t budget, std::vector<char>& bytes, std::string& reason) {
    problem = DICOMCHECK_NOT_DICOM;
    if (readingListener) readingListener(name);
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
    DicomCheckResult check;
    if (!DicomCheck_structure(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &check,
                              static_cast<std::size_t>(std::min<uint64_t>(budget, uint64_t(1) << 32)))) {
      reason = check.reason + ".";
      problem = check.problem;
      refusedSeriesUID = check.seriesUID;
      return false;
    }
    problem = DICOMCHECK_OK;
    buffer = std::make_unique<DicomCheck_MemoryBuffer>(bytes.data(), bytes.size());
    stream = std::make_unique<std::istream>(buffer.get());
    SetStream(*stream);
    return true;
  }
  bool readDataSet() { return gdcm::Reader::Read(); }
  // What load() found wrong (DICOMCHECK_NOT_DICOM also when the file cannot be read).
  DicomCheckProblem problem = DICOMCHECK_NOT_DICOM;
  // The series of a file refused only for its transfer syntax, when known.
  std::string refusedSeriesUID;
  // Builds the image of the data set read; its pixel buffer is decoded with
  // the data set's transfer syntax.
  bool buildImage(const gdcm::MediaStorage& ms) {
    dropWhatTheImageNeverUses();
    if (!ReadImage(ms)) return false;
    GetImage().SetTransferSyntax(GetFile().GetHeader().GetDataSetTransferSyntax());
    return true;
  }

 private:
  // The library's image builder checks an ACR-NEMA recognition code, an icon
  // image, curves and overlays only by assertions that end the process. The
  // volume needs none of them, so they are taken out of the data set first.
  void dropWhatTheImageNeverUses() {
    gdcm::DataSet& ds = GetFile().GetDataSet();
    std::vector<gdcm::Tag> drop;
    for (const gdcm::DataElement& de : ds.GetDES()) {
      const gdcm::Tag& t = de.GetTag();
      const uint16_t group = t.GetGroup();
      if (t == gdcm::Tag(0x0008, 0x0010) || t == gdcm::Tag(0x0088, 0x0200) || (group >= 0x5000 && group <= 0x50ff) ||
          (group >= 0x6000 && group <= 0x60ff))
        drop.push_back(t);
    }
    for (const gdcm::Tag& t : drop) ds.Remove(t);
  }

  std::unique_ptr<DicomCheck_MemoryBuffer> buffer;
  std::unique_ptr<std::istream> stream;
};

// ---- attribute access -----------------------------------------------------

// A reason as a sentence of its own.
std::string capitalized(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// The value of a US attribute through the library's typed access (which
// returns it in host order for every transfer syntax); false when absent
// or not a single unsigned short.
template <uint16_t G, uint16_t E>
bool usValue(const gdcm::DataSet& ds, uint16_t& out) {
  const gdcm::Tag tag(G, E);
  if (!ds.FindDataElement(tag)) return false;
  const gdcm::DataElement& de = ds.GetDataElement(tag);
  const gdcm::ByteValue* bv = de.GetByteValue();
  if (!bv || bv->GetPointer() == nullptr || bv->GetLength() != 2) return false;
  if (!(de.GetVR() == gdcm::VR::US || de.GetVR() == gdcm::VR::INVALID)) return false;
  gdcm::Attribute<G, E> attribute;
  attribute.SetFromDataElement(de);
  out = attribute.GetValue();
  return true;
}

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
const gdcm::Tag kSpacingBetweenSlices(0x0018, 0x0088);
const gdcm::Tag kImageType(0x0008, 0x0008);
const gdcm::Tag kStudyDate(0x0008, 0x0020);
const gdcm::Tag kModality(0x0008, 0x0060);
const gdcm::Tag kMosaicImages(0x0019, 0x100a);
const gdcm::Tag kSharedGroups(0x5200, 0x9229);
const gdcm::Tag kPerFrameGroups(0x5200, 0x9230);
const gdcm::Tag kPixelMeasures(0x0028, 0x9110);
const gdcm::Tag kPixelValueTransformation(0x0028, 0x9145);
const gdcm::Tag kPlanePosition(0x0020, 0x9113);
const gdcm::Tag kPlaneOrientation(0x0020, 0x9116);
const gdcm::Tag kRescaleIntercept(0x0028, 0x1052);
const gdcm::Tag kRescaleSlope(0x0028, 0x1053);
const gdcm::Tag kRescaleType(0x0028, 0x1054);
const gdcm::Tag kUnits(0x0054, 0x1001);
const gdcm::Tag kSamplesPerPixel(0x0028, 0x0002);
const gdcm::Tag kBitsAllocated(0x0028, 0x0100);
const gdcm::Tag kBitsStored(0x0028, 0x0101);
const gdcm::Tag kHighBit(0x0028, 0x0102);
const gdcm::Tag kPixelRepresentation(0x0028, 0x0103);
const gdcm::Tag kPhotometricInterpretation(0x0028, 0x0004);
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
  std::string studyDate, modality, seriesNumberText;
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
  // Unit of the rescaled values (Rescale Type, else Units), checked.
  std::string valueUnit;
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
  if (numberValue(*m, kSliceThickness, t) && t > 0) {
    f.dz = static_cast<float>(t);
    return true;
  }
  if (numberValue(*m, kSpacingBetweenSlices, t) && t != 0) f.dz = static_cast<float>(std::fabs(t));
  return false;
}

// A unit the read-outs may show: "US" (unspecified) and anything that is no
// short printable text mean none.
std::string unitOf(const std::string& text) {
  const std::string unit = DCMData_cleanUnit(text);
  return unit == "US" ? std::string() : unit;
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
  std::string type;
  f.valueUnit = stringValue(*m, kRescaleType, type) ? unitOf(type) : std::string();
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

// What names a file's patient, study and series.
void readIdentity(const gdcm::DataSet& ds, FileInfo& f) {
  f.hasSeriesUID = stringValue(ds, kSeriesUID, f.seriesUID);
  stringValue(ds, kPatientName, f.patientName);
  stringValue(ds, kSeriesDescription, f.seriesDescription);
  stringValue(ds, kStudyDate, f.studyDate);
  stringValue(ds, kModality, f.modality);
  stringValue(ds, kSeriesNumber, f.seriesNumberText);
  numberValue(ds, kSeriesNumber, f.seriesNumber);
}

// A Siemens mosaic: several slices tiled in one image, said by Image Type.
bool isMosaic(const gdcm::DataSet& ds) {
  std::string type;
  if (!stringValue(ds, kImageType, type)) return false;
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::size_t start = 0;
  while (start <= type.size()) {
    std::size_t end = type.find('\\', start);
    if (end == std::string::npos) end = type.size();
    std::string value = type.substr(start, end - start);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (value == "MOSAIC") return true;
    start = end + 1;
  }
  return false;
}

uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

// The header of one RLE frame: as many segments as bytes per sample, each
// starting after the header, in order and within the fragment, and each
// long enough to expand to one byte plane of the frame (a two-byte run
// gives at most 128 bytes).
bool checkRLEFrame(const gdcm::Fragment& fragment, const FileInfo& f, std::size_t frame, std::string& reason) {
  const gdcm::ByteValue* bv = fragment.GetByteValue();
  const std::string which = "RLE frame " + std::to_string(frame + 1);
  if (!bv || bv->GetPointer() == nullptr || bv->GetLength() < 64) {
    reason = "the " + which + " is shorter than its header.";
    return false;
  }
  const char* p = bv->GetPointer();
  const uint64_t length = bv->GetLength();
  const uint32_t segments = le32(p);
  const uint32_t wanted = f.bitsAllocated / 8u;
  if (segments != wanted) {
    reason = "the " + which + " has " + std::to_string(segments) + " segments where " + std::to_string(wanted) +
             " are needed.";
    return false;
  }
  const uint64_t plane = static_cast<uint64_t>(f.rows) * f.columns;
  for (uint32_t k = 0; k < segments; ++k) {
    const uint64_t offset = le32(p + 4 + 4 * k);
    const uint64_t next = k + 1 < segments ? le32(p + 8 + 4 * k) : length;
    if (offset < 64 || offset >= length || next <= offset || next > length || (k == 0 && offset != 64)) {
      reason = "the " + which + " has a damaged segment table.";
      return false;
    }
    if ((next - offset) * 64 < plane) {
      reason = "the " + which + " is too short to expand to " + std::to_string(f.columns) + " x " +
               std::to_string(f.rows) + " samples.";
      return false;
    }
  }
  return true;
}

uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The header of a JPEG or JPEG-LS code stream that starts a frame, from its
// start of image to its first scan: the decoders take their sample size and
// image size from the frame header, and the library aborts on any warning
// its JPEG decoder gives while it reads the header (bytes between marker
// segments, a header cut short, a JFIF segment of another version).
bool checkJPEGHeader(const unsigned char* p, std::size_t n, const FileInfo& f, bool jpegLS, std::string& why) {
  std::size_t i = 2;  // after the start of image
  bool frameHeader = false;
  while (true) {
    if (i + 2 > n || p[i] != 0xff) {
      why = "its header is cut off or damaged";
      return false;
    }
    while (i + 2 <= n && p[i + 1] == 0xff) ++i;  // fill bytes
    if (i + 4 > n) {
      why = "its header is cut off";
      return false;
    }
    const unsigned char marker = p[i + 1];
    if (marker == 0x00 || marker == 0xd8 || marker == 0xd9 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      why = "its header is damaged";
      return false;
    }
    const std::size_t length = be16(p + i + 2);
    if (length < 2 || i + 2 + length > n) {
      why = "its header is cut off or damaged";
      return false;
    }
    const unsigned char* segment = p + i + 4;
    const std::size_t size = length - 2;
    const bool sof = jpegLS ? marker == 0xf7
                            : (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc);
    if (sof) {
      if (frameHeader || size < 6) {
        why = "its frame header is damaged";
        return false;
      }
      const unsigned precision = segment[0], rows = be16(segment + 1), columns = be16(segment + 3),
                     components = segment[5];
      const bool precisionOk =
          jpegLS ? precision >= 2 && precision <= 16
                 : precision == 8 || precision == 12 || (marker == 0xc3 && precision >= 2 && precision <= 16);
      if (!precisionOk || precision > f.bitsAllocated || rows != f.rows || columns != f.columns || components != 1 ||
          size != 6 + 3u * components) {
        why = "its frame header (" + std::to_string(columns) + " x " + std::to_string(rows) + ", " +
              std::to_string(components) + " components of " + std::to_string(precision) +
              " bits) does not fit the image";
        return false;
      }
      frameHeader = true;
    } else if (marker == 0xe0 && size >= 5 && std::memcmp(segment, "JFIF", 5) == 0) {
      if (size < 14 || segment[5] != 1 || size != 14 + 3u * segment[12] * segment[13]) {
        why = "its JFIF segment is damaged";
        return false;
      }
    } else if (marker == 0xda) {
      if (!frameHeader || size < 1 || size != 4 + 2u * segment[0]) {
        why = "its first scan header is damaged";
        return false;
      }
      return true;
    }
    i += 2 + length;
  }
}

// The image and tile size of a JPEG 2000 code stream.
bool checkJPEG2000Header(const unsigned char* p, std::size_t n, const FileInfo& f, std::string& why) {
  // SOC, then SIZ: Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz XTsiz YTsiz XTOsiz YTOsiz Csiz, then Ssiz per component.
  if (n < 2 + 2 + 2 + 2 + 32 + 2 + 3 || p[2] != 0xff || p[3] != 0x51) {
    why = "its header is cut off or damaged";
    return false;
  }
  const unsigned char* siz = p + 6;
  const uint32_t width = be32(siz + 2) - std::min(be32(siz + 2), be32(siz + 10));
  const uint32_t height = be32(siz + 6) - std::min(be32(siz + 6), be32(siz + 14));
  const uint32_t tileWidth = be32(siz + 18), tileHeight = be32(siz + 22);
  const unsigned components = be16(siz + 34), precision = (siz[36] & 0x7f) + 1u;
  if (width != f.columns || height != f.rows || components != 1 || precision > f.bitsAllocated || tileWidth == 0 ||
      tileHeight == 0) {
    why = "its image header does not fit the image";
    return false;
  }
  return true;
}

// Compressed pixel data: frames in their fragments, and no more samples
// than the compressed bytes can expand to.
bool checkFragments(const gdcm::File& file, const gdcm::SequenceOfFragments& frags, const FileInfo& f,
                    std::string& reason) {
  const std::size_t n = frags.GetNumberOfFragments();
  const auto frames = static_cast<std::size_t>(f.frames);
  if (n < 1 || n < frames) {
    reason = "the compressed pixel data holds fewer fragments than its " + std::to_string(f.frames) + " frames.";
    return false;
  }
  uint64_t compressed = 0;
  for (std::size_t i = 0; i < n; ++i) compressed += frags.GetFragment(static_cast<unsigned int>(i)).GetVL();
  const gdcm::TransferSyntax ts = file.GetHeader().GetDataSetTransferSyntax();
  if (ts == gdcm::TransferSyntax::RLELossless) {
    if (n != frames) {
      reason =
          "the RLE pixel data holds " + std::to_string(n) + " fragments for " + std::to_string(f.frames) + " frames.";
      return false;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!checkRLEFrame(frags.GetFragment(static_cast<unsigned int>(i)), f, i, reason)) return false;
    return true;
  }
  // Every fragment that starts a frame carries a header fitting the image.
  const std::string uid = ts.GetString() ? ts.GetString() : "";
  const bool jpegLS = uid == "1.2.840.10008.1.2.4.80" || uid == "1.2.840.10008.1.2.4.81";
  const bool jpeg2000 = uid == "1.2.840.10008.1.2.4.90" || uid == "1.2.840.10008.1.2.4.91";
  if (f.bitsAllocated > 16) {
    reason = "compressed pixel data of " + std::to_string(f.bitsAllocated) + " bits is not supported.";
    return false;
  }
  // The library's JPEG decoder takes every fragment past the last frame for
  // a broken frame of its own and aborts when it cannot decode one.
  if (!jpegLS && !jpeg2000 && frames > 1 && n != frames) {
    reason = "the JPEG pixel data holds " + std::to_string(n) + " fragments for " + std::to_string(f.frames) +
             " frames; frames split over several fragments are not supported.";
    return false;
  }
  std::size_t starts = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const gdcm::ByteValue* bv = frags.GetFragment(static_cast<unsigned int>(i)).GetByteValue();
    if (!bv || bv->GetPointer() == nullptr) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(bv->GetPointer());
    const std::size_t length = bv->GetLength();
    const bool start = length >= 2 && p[0] == 0xff && (jpeg2000 ? p[1] == 0x4f : p[1] == 0xd8);
    if (!start) {
      if (i == 0 || n == frames) {
        reason = "the compressed frame " + std::to_string(starts + 1) + " does not start a code stream.";
        return false;
      }
      continue;
    }
    std::string why;
    if (!(jpeg2000 ? checkJPEG2000Header(p, length, f, why) : checkJPEGHeader(p, length, f, jpegLS, why))) {
      reason = "the compressed frame " + std::to_string(starts + 1) + " is damaged: " + why + ".";
      return false;
    }
    ++starts;
  }
  if (starts != frames) {
    reason = "the compressed pixel data holds " + std::to_string(starts) + " frames for " + std::to_string(f.frames) +
             " frames.";
    return false;
  }
  // JPEG, JPEG-LS and JPEG 2000 code a blank frame in a few bytes; a frame
  // gets 1 MiB for free, the rest at most 4096 decoded bytes per byte.
  const uint64_t most = static_cast<uint64_t>(frames) * (uint64_t(1) << 20) + compressed * 4096;
  if (f.bytes > most) {
    reason = "the compressed pixel data (" + std::to_string(compressed) + " bytes) is too small for " +
             std::to_string(f.columns) + " x " + std::to_string(f.rows) + " x " + std::to_string(f.frames) +
             " samples.";
    return false;
  }
  return true;
}

// Reads the attributes of one data set and checks that its pixel data can
// be read safely. `reason` says why not.
bool ReadImageMetadata(const gdcm::File& file, FileInfo& f, std::string& reason) {
  const gdcm::DataSet& ds = file.GetDataSet();

  readIdentity(ds, f);

  if (!usValue<0x0028, 0x0010>(ds, f.rows)) f.rows = 0;
  if (!usValue<0x0028, 0x0011>(ds, f.columns)) f.columns = 0;
  if (!usValue<0x0028, 0x0002>(ds, f.samplesPerPixel)) f.samplesPerPixel = 1;
  usValue<0x0028, 0x0100>(ds, f.bitsAllocated);
  usValue<0x0028, 0x0101>(ds, f.bitsStored);
  usValue<0x0028, 0x0102>(ds, f.highBit);
  usValue<0x0028, 0x0103>(ds, f.pixelRepresentation);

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
  // Colour models with one sample (palette colour) need lookup tables the
  // library checks only by aborting; a grey-scale volume is MONOCHROME1 or 2.
  std::string photometric;
  if (stringValue(ds, kPhotometricInterpretation, photometric) && photometric != "MONOCHROME1" &&
      photometric != "MONOCHROME2") {
    reason = "Photometric Interpretation is " + photometric +
             "; only grey-scale images (MONOCHROME1 or MONOCHROME2) can be imported.";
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
    // Trailing bytes (an even-length pad, or a writer's own padding) are
    // ignored as long as they cannot hide a frame.
    const uint64_t length = bv->GetLength();
    const uint64_t frameBytes = f.bytes / static_cast<uint64_t>(f.frames);
    if (length < f.bytes || length - f.bytes >= frameBytes) {
      reason = "the pixel data holds " + std::to_string(length) + " bytes, but " + std::to_string(f.columns) + " x " +
               std::to_string(f.rows) + " x " + std::to_string(f.frames) + " frames of " +
               std::to_string(f.bitsAllocated) + " bits need " + std::to_string(f.bytes) + ".";
      return false;
    }
  } else if (const gdcm::SequenceOfFragments* frags = pixels.GetSequenceOfFragments()) {
    if (!checkFragments(file, *frags, f, reason)) return false;
  } else {
    reason = "the pixel data is empty.";
    return false;
  }
  if (isMosaic(ds)) {
    reason = "the file is a Siemens mosaic (several slices tiled in one image); mosaics are not supported.";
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

  // Spacing, lowest priority first: the functional groups, then the top
  // level. Pixel Spacing and Slice Thickness stand on their own (either may
  // be missing); without a thickness the spacing between slices is taken.
  GetSpacingValuesFromSequence(ds, kSharedGroups, f);
  GetSpacingValuesFromSequence(ds, kPerFrameGroups, f);
  std::vector<double> sp;
  double thickness = 0;
  if (numberValues(ds, kPixelSpacing, sp) && sp.size() >= 2) {
    f.dy = static_cast<float>(sp[0]);
    f.dx = static_cast<float>(sp[1]);
  }
  if (numberValue(ds, kSliceThickness, thickness) && thickness > 0)
    f.dz = static_cast<float>(thickness);
  else if (f.dz <= 0 && numberValue(ds, kSpacingBetweenSlices, thickness))
    f.dz = static_cast<float>(std::fabs(thickness));
  f.valueUnit.clear();
  const bool groupRescale = GetInterceptSlopeValueFromSequence(ds, kSharedGroups, f) ||
                            GetInterceptSlopeValueFromSequence(ds, kPerFrameGroups, f);
  if (!groupRescale) {
    f.slope = 1;
    f.intercept = 0;
  }
  // The unit of the values the record gives: the Rescale Type of the
  // functional groups' rescale, else Units (PET). Only the functional groups'
  // rescale is applied, so a unit at the top level describes the stored
  // samples only where the top-level rescale changes nothing.
  // (An attribute present but unreadable counts as a change.)
  auto topIs = [&](const gdcm::Tag& tag, double identity) {
    double v = identity;
    return !ds.FindDataElement(tag) || (numberValue(ds, tag, v) && v == identity);
  };
  const bool topIdentity = topIs(kRescaleSlope, 1) && topIs(kRescaleIntercept, 0);
  std::string unitText;
  if (!groupRescale && topIdentity && stringValue(ds, kRescaleType, unitText)) f.valueUnit = unitOf(unitText);
  if (f.valueUnit.empty() && (groupRescale || topIdentity) && stringValue(ds, kUnits, unitText))
    f.valueUnit = unitOf(unitText);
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

// A sequence with at least one item, or null.
gdcm::SmartPointer<gdcm::SequenceOfItems> itemsOf(const gdcm::DataSet& ds, const gdcm::Tag& tag) {
  if (!ds.FindDataElement(tag)) return nullptr;
  gdcm::SmartPointer<gdcm::SequenceOfItems> sq = ds.GetDataElement(tag).GetValueAsSQ();
  if (!sq || sq->GetNumberOfItems() < 1) return nullptr;
  return sq;
}

// The library builds the geometry of an enhanced image from the functional
// groups and takes for granted what the standard asks of them (it aborts
// otherwise): each sequence it opens holds an item, an orientation exists,
// and a frame's plane position holds no orientation of its own.
bool functionalGroupsReadable(const gdcm::DataSet& ds, std::string& reason) {
  const bool shared = ds.FindDataElement(kSharedGroups), perFrame = ds.FindDataElement(kPerFrameGroups);
  if (!shared && !perFrame) return true;
  reason = "the functional groups are damaged or incomplete.";
  gdcm::SmartPointer<gdcm::SequenceOfItems> groups[2];
  const gdcm::Tag tags[2] = {kSharedGroups, kPerFrameGroups};
  bool oriented = false;
  for (int g = 0; g < 2; ++g) {
    if (!ds.FindDataElement(tags[g])) continue;
    groups[g] = itemsOf(ds, tags[g]);
    if (!groups[g]) return false;
    const gdcm::DataSet& first = groups[g]->GetItem(1).GetNestedDataSet();
    for (const gdcm::Tag& t : {kPlanePosition, kPlaneOrientation, kPixelMeasures, kPixelValueTransformation})
      if (first.FindDataElement(t) && !itemsOf(first, t)) return false;
    if (gdcm::SmartPointer<gdcm::SequenceOfItems> o = itemsOf(first, kPlaneOrientation)) {
      std::vector<double> v;
      if (numberValues(o->GetItem(1).GetNestedDataSet(), kImageOrientation, v) && v.size() == 6) oriented = true;
    }
  }
  if (!oriented) {
    std::vector<double> v;
    if (!numberValues(ds, kImageOrientation, v) || v.size() != 6) {
      reason = "the functional groups hold no Image Orientation (Patient).";
      return false;
    }
    gdcm::DirectionCosines dc(v.data());
    if (!dc.IsValid()) dc.Normalize();
    if (!dc.IsValid()) {
      reason = "Image Orientation (Patient) does not hold two perpendicular unit vectors.";
      return false;
    }
  }
  if (groups[1]) {
    for (std::size_t i = 1; i <= groups[1]->GetNumberOfItems(); ++i) {
      const gdcm::DataSet& frame = groups[1]->GetItem(i).GetNestedDataSet();
      if (!frame.FindDataElement(kPlanePosition)) continue;
      gdcm::SmartPointer<gdcm::SequenceOfItems> p = itemsOf(frame, kPlanePosition);
      if (!p || p->GetItem(1).GetNestedDataSet().FindDataElement(kImageOrientation)) return false;
    }
  }
  reason.clear();
  return true;
}

// Everything else is decoded by the library: before anything is allocated for
// it, the library's idea of the image must match the checked attributes.
bool prepareImageData(CheckedImageReader& reader, const FileInfo& f, std::string& reason) {
  if (storedAsIs(reader, f)) return true;
  if (f.pixelTag != kPixelData) {
    reason = "floating-point pixel data is only read uncompressed and little-endian.";
    return false;
  }
  if (!functionalGroupsReadable(reader.GetFile().GetDataSet(), reason)) return false;
  gdcm::MediaStorage ms;
  ms.SetFromFile(reader.GetFile());
  if (!reader.buildImage(ms)) {
    std::cerr << "Could not read image from: " << f.name << std::endl;
    reason = "the image cannot be decoded.";
    return false;
  }
  // The library's decoders take 8 allocated bits to be 8 stored bits (and
  // abort otherwise); the import masks the stored bits itself later.
  gdcm::PixelFormat pf = reader.GetImage().GetPixelFormat();
  if (pf.GetBitsAllocated() == 8 && pf.GetBitsStored() != 8) {
    pf.SetBitsStored(8);
    pf.SetHighBit(7);
    reader.GetImage().SetPixelFormat(pf);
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
  // Positions that go out and come back (frames out of order) give no
  // direction at all.
  if (!std::isfinite(length) || length < 1e-3 * static_cast<double>(n - 1)) {
    reason = "the slice positions do not advance: " + names.back() + " lies where " + names.front() +
             " does (slices or frames out of order).";
    return false;
  }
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
    if (!(std::fabs(d - spacing) <= 0.01 * spacing)) {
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
  r.valueUnit = f.valueUnit;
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

// A volume the views can show needs a positive, finite spacing on each axis.
bool spacingUsable(const _DCMDataStruct& r, std::string& reason) {
  const float s[3] = {r.dx, r.dy, r.dz};
  for (float v : s) {
    if (!(std::isfinite(v) && v > 0)) {
      reason = "the voxel spacing " + fmt(r.dx) + " x " + fmt(r.dy) + " x " + fmt(r.dz) +
               " mm is not usable (Pixel Spacing, Slice Thickness or the slice positions are missing or invalid).";
      return false;
    }
  }
  return true;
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

// 32-bit and floating-point samples, rescaled, spread linearly over 16 bits
// (see data/Samples.h); the record keeps the mapping back to the file's values.
void mapWideSamples(_DCMDataStruct& r) {
  switch (r.dataType) {
    case DATA_32BIT:
      Samples_mapRecord(r, r.pixelRepresentation == 1 ? SAMPLE_I32 : SAMPLE_U32);
      break;
    case DATA_FLOAT:
      Samples_mapRecord(r, SAMPLE_F32);
      break;
    case DATA_DOUBLE:
      Samples_mapRecord(r, SAMPLE_F64);
      break;
    default:
      break;
  }
}

std::string warningFor(const _DCMDataStruct& r, const std::string& path) {
  if (DataType_isDisplayable(r.dataType)) return std::string();
  const char* what = r.dataType == DATA_32BIT    ? "32-bit integer"
                     : r.dataType == DATA_DOUBLE ? "64-bit floating-point"
                                                 : "floating-point";
  return "The volume " + path + " holds " + what + " samples. It was imported but cannot be displayed.";
}

// ---- folders of several series ------------------------------------------------

constexpr std::size_t kMaxFolderFiles = 100000;
constexpr int kMaxFolderDepth = 32;
// Fewer parallel slices do not make a volume (localizers have one to three).
constexpr std::size_t kMinSeriesSlices = 4;

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Every regular file under `path` (subfolders included, symbolic links to
// folders not followed), sorted.
bool listFolder(const std::string& path, std::vector<std::string>& names, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    reason = path + ": the directory cannot be listed.";
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      reason = path + ": the directory cannot be listed (" + ec.message() + ").";
      return false;
    }
    if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
    std::error_code fec;
    if (it->is_regular_file(fec)) names.push_back(it->path().string());
    if (names.size() > kMaxFolderFiles) {
      reason = path + ": the folder holds more than " + std::to_string(kMaxFolderFiles) + " files.";
      return false;
    }
  }
  std::sort(names.begin(), names.end());
  return true;
}

std::string orientationName(const Vec3& row, const Vec3& column) {
  const Vec3 n = cross(row, column);
  const double a[3] = {std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])};
  const int k = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
  if (a[k] < 0.8 * norm(n)) return "oblique";
  return k == 0 ? "sagittal" : k == 1 ? "coronal" : "axial";
}

// The series of a folder and the files that belong to none. False (with the
// reason, naming the file) when a DICOM file is damaged or cannot be
// parsed: it might be a slice of the series the user wants.
bool scanFolder(const std::string& path, uint64_t budget, ProgressObserver* progress, std::vector<DicomSeries>& found,
                std::vector<SkippedFile>& skipped, std::string& reason) {
  found.clear();
  skipped.clear();
  std::vector<std::string> names;
  if (!listFolder(path, names, reason)) return false;
  if (names.empty()) {
    std::cerr << "Import::Import() " << path << " does not exist on the system!" << std::endl;
    std::cerr << "Import::Import() No Dicom files or DICOMDIR were found: " << path << std::endl;
    reason = path + ": the directory holds no files.";
    return false;
  }
  if (progress) progress->begin("Scanning the DICOM folder", static_cast<int64_t>(names.size()));
  struct EndProgress {
    ProgressObserver* p;
    ~EndProgress() {
      if (p) p->end();
    }
  } endProgress{progress};

  struct Scanned {
    FileInfo f;
    bool ok = false;
    std::string problem;
  };
  std::vector<Scanned> images;
  std::vector<char> bytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    CheckedImageReader reader;
    std::string why;
    if (!reader.load(name, budget, bytes, why)) {
      if (reader.problem == DICOMCHECK_TRANSFER_SYNTAX && !reader.refusedSeriesUID.empty()) {
        // Its series cannot be imported; the others still can.
        Scanned s;
        s.f.name = name;
        s.f.seriesUID = reader.refusedSeriesUID;
        s.problem = why;
        images.push_back(std::move(s));
      } else if (reader.problem != DICOMCHECK_NOT_DICOM) {
        reason = name + ": " + why;
        return false;
      } else {
        skipped.push_back({name, why});
      }
    } else if (!reader.readDataSet()) {
      reason = name + ": the DICOM library cannot parse the file.";
      return false;
    } else {
      gdcm::MediaStorage ms;
      ms.SetFromFile(reader.GetFile());
      const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
      if (ms == gdcm::MediaStorage::MS_END) {
        skipped.push_back({name, "a DICOM file of an unknown SOP class."});
      } else if (!gdcm::MediaStorage::IsImage(ms) ||
                 !(ds.FindDataElement(kPixelData) || ds.FindDataElement(kFloatPixelData) ||
                   ds.FindDataElement(kDoubleFloatPixelData))) {
        skipped.push_back({name, std::string("a DICOM file that is not an image (") +
                                     (ms.GetString() ? ms.GetString() : "?") + ")."});
      } else {
        Scanned s;
        s.f.name = name;
        readIdentity(ds, s.f);
        s.ok = ReadImageMetadata(reader.GetFile(), s.f, s.problem);
        images.push_back(std::move(s));
      }
    }
    if (progress) progress->step(static_cast<int64_t>(i + 1));
  }

  // Multi-frame files stand alone; single slices gather by series.
  std::vector<std::string> keys;
  std::vector<std::vector<const Scanned*>> members;
  for (const Scanned& s : images) {
    // A damaged file counts with its series, which it spoils.
    const bool alone = s.ok && s.f.hasFrames && s.f.frames > 1;
    const std::string key = alone ? "file:" + s.f.name : "uid:" + s.f.seriesUID;
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end() || alone) {
      keys.push_back(key);
      members.push_back({&s});
    } else {
      members[at - keys.begin()].push_back(&s);
    }
  }
  for (std::size_t g = 0; g < keys.size(); ++g) {
    const std::vector<const Scanned*>& m = members[g];
    const FileInfo& f = m.front()->f;
    DicomSeries series;
    series.key = keys[g];
    series.patientName = f.patientName;
    series.studyDate = f.studyDate;
    series.seriesNumber = f.seriesNumberText;
    series.description = f.seriesDescription;
    series.modality = f.modality;
    series.rows = f.rows;
    series.columns = f.columns;
    series.multiFrame = keys[g].compare(0, 5, "file:") == 0;
    series.slices = series.multiFrame ? static_cast<int>(f.frames) : static_cast<int>(m.size());
    series.orientation = orientationName(f.row, f.column);
    for (const Scanned* s : m) series.files.push_back(s->f.name);
    for (const Scanned* s : m) {
      if (!s->ok) {
        // The file, as it lies under the folder.
        const std::string& name = s->f.name;
        const bool under = name.size() > path.size() + 1 && name.compare(0, path.size(), path) == 0;
        series.problem = (under ? name.substr(path.size() + (name[path.size()] == '/' ? 1 : 0)) : baseName(name)) +
                         ": " + s->problem;
        break;
      }
    }
    bool mixed = false, sizes = false;
    for (const Scanned* s : m) {
      sizes = sizes || s->f.rows != f.rows || s->f.columns != f.columns;
      for (int k = 0; k < 3; ++k)
        mixed = mixed || std::fabs(s->f.row[k] - f.row[k]) > 1e-3 || std::fabs(s->f.column[k] - f.column[k]) > 1e-3;
    }
    if (mixed) series.orientation = "mixed";
    if (!series.problem.empty()) {
    } else if (mixed) {
      series.problem = "its slices lie in different orientations (a localizer?), not one volume.";
    } else if (sizes) {
      series.problem = "its slices differ in size.";
    } else if (!series.multiFrame && m.size() == 1) {
      series.problem = "a single slice is not a 3D volume.";
    } else if (!series.multiFrame && m.size() < kMinSeriesSlices) {
      series.problem = "only " + std::to_string(m.size()) + " slices (a localizer?), too few for a volume.";
    }
    series.usable = series.problem.empty();
    found.push_back(std::move(series));
  }
  std::stable_sort(found.begin(), found.end(), [](const DicomSeries& a, const DicomSeries& b) {
    double na = 0, nb = 0;
    const bool ha =
        !a.seriesNumber.empty() &&
        std::from_chars(a.seriesNumber.data(), a.seriesNumber.data() + a.seriesNumber.size(), na).ec == std::errc();
    const bool hb =
        !b.seriesNumber.empty() &&
        std::from_chars(b.seriesNumber.data(), b.seriesNumber.data() + b.seriesNumber.size(), nb).ec == std::errc();
    if (ha != hb) return ha;
    if (na != nb) return na < nb;
    return a.description < b.description;
  });
  return true;
}

}  // namespace

// ---- public functions ----------------------------------------------------------

std::string DicomSeries_describe(const DicomSeries& s) {
  std::string text = s.seriesNumber.empty() ? std::string("(no number)") : "#" + s.seriesNumber;
  if (!s.description.empty()) text += " \"" + s.description + "\"";
  text += " (" + (s.modality.empty() ? std::string("?") : s.modality) + ", " + std::to_string(s.rows) + " x " +
          std::to_string(s.columns) + " x " + std::to_string(s.slices) + ", " + s.orientation + ")";
  return text;
}

bool isReadableDicomFile(const std::string& path, std::string* reason) {
  std::string why;
  bool ok = false;
  try {
    CheckedImageReader reader;
    std::vector<char> bytes;
    ok = reader.load(path, Import::defaultMemoryBudget(), bytes, why);
    if (ok && !reader.readDataSet()) {
      ok = false;
      why = "the DICOM library cannot parse the file.";
    }
  } catch (...) {
    ok = false;
    why = "the DICOM library cannot parse the file.";
  }
  if (!ok && reason) *reason = capitalized(why);
  return ok;
}

int getImageDim(const std::string& path) { return getImageDim(path, nullptr); }

int getImageDim(const std::string& path, std::string* reason) {
  auto answer = [&](int dims, const std::string& why) {
    if (reason) *reason = capitalized(why);
    return dims;
  };
  try {
    CheckedImageReader reader;
    std::string why;
    std::vector<char> bytes;
    if (!reader.load(path, Import::defaultMemoryBudget(), bytes, why) || !reader.readDataSet()) {
      std::cout << "Passo 3" << std::endl;
      return answer(0, why.empty() ? "the DICOM library cannot parse the file." : why);
    }
    gdcm::MediaStorage ms;
    ms.SetFromFile(reader.GetFile());
    if (ms == gdcm::MediaStorage::MS_END) {
      std::cout << "Passo 4" << std::endl;
      return answer(0, "the file is not a DICOM image (unknown SOP class).");
    }
    const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
    if (!gdcm::MediaStorage::IsImage(ms) || !ds.FindDataElement(kPixelData))
      return answer(0, std::string("the file is not an image (") + (ms.GetString() ? ms.GetString() : "?") + ").");
    uint16_t rows = 0, columns = 0;
    usValue<0x0028, 0x0010>(ds, rows);
    usValue<0x0028, 0x0011>(ds, columns);
    double frames = 1;
    if (!numberValue(ds, kNumberOfFrames, frames)) frames = 1;
    if (rows > 1 && columns > 1) {
      if (frames > 1) return answer(3, "");
      return answer(2, "the file holds a single 2D image (" + std::to_string(columns) + " x " + std::to_string(rows) +
                           "), not a 3D volume.");
    }
    if (rows > 1 || columns > 1)
      return answer(1, "the file holds a 1D image (" + std::to_string(columns) + " x " + std::to_string(rows) + ").");
    return answer(0, "the image has no rows or columns.");
  } catch (...) {
    std::cout << "Passo 3" << std::endl;
    return answer(0, "the DICOM library cannot parse the file.");
  }
}

uint64_t Import::defaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return uint64_t(2) << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

Import::Import(const std::string& path, ProgressObserver* progress, uint64_t memoryBudget) {
  ImportOptions options;
  options.progress = progress;
  options.memoryBudget = memoryBudget;
  run(path, options);
}

Import::Import(const std::string& path, const ImportOptions& options) { run(path, options); }

void Import::run(const std::string& path, const ImportOptions& options) {
  budget = options.memoryBudget ? options.memoryBudget : defaultMemoryBudget();
  allocateControlVolume = options.controlVolume;
  ProgressObserver* progress = options.progress;
  record.path = path;
  bool ok = false;
  try {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      ok = importDirectory(path, options);
    } else if (std::filesystem::exists(path, ec) && Import_isNiftiPath(path)) {
      if (readingListener) readingListener(path);
      ok = importNifti(path, progress);
    } else if (options.fileChecks && !fileChecks(path)) {
      ok = false;
    } else if (std::filesystem::exists(path, ec)) {
      ok = importFile(path, progress);
    } else {
      ok = fail(path + ": the file does not exist.");
    }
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
  const std::string typeWarning = warningFor(record, path);
  if (!typeWarning.empty()) warning = warning.empty() ? typeWarning : warning + "\n" + typeWarning;
  valid = true;
  result = IMPORT_DONE;
}

Import::~Import() = default;

void Import::setReadingListener(void (*listener)(const std::string&)) { readingListener = listener; }

bool Import::fileChecks(const std::string& path) {
  std::string why;
  if (!isReadableDicomFile(path, &why)) {
    result = IMPORT_UNREADABLE;
    return fail(why);
  }
  const int dims = getImageDim(path, &why);
  if (dims < 3) {
    result = dims == 0 ? IMPORT_NO_IMAGE : IMPORT_NOT_3D;
    return fail(why);
  }
  return true;
}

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
  if (f.frames < 2)
    return fail(path + ": the file holds a single 2D image (" + std::to_string(f.columns) + " x " +
                std::to_string(f.rows) + "), not a 3D volume.");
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
  if (!spacingUsable(record, reason)) return fail(path + ": " + reason);
  mapWideSamples(record);
  if (!ReorientImageVolume(&record)) {
    return fail(path + ": the image orientation is too oblique to be put into the axis layout.");
  }
  if (allocateControlVolume)
    LargeBuffer_allocate(record.controlVolume, static_cast<std::size_t>(DCMData_controlVolumeSize(record)));
  return true;
}

bool Import::importDirectory(const std::string& path, const ImportOptions& options) {
  std::string reason;
  if (!scanFolder(path, budget, options.progress, seriesFound, skippedFiles, reason)) return fail(reason);
  for (const SkippedFile& s : skippedFiles) std::cout << "Import: skipped " << s.name << ": " << s.reason << std::endl;
  const DicomSeries* chosen = nullptr;
  std::size_t usable = 0;
  for (const DicomSeries& s : seriesFound) usable += s.usable ? 1 : 0;
  if (!options.series.empty()) {
    if (options.series[0] == '#') {
      const std::string digits = options.series.substr(1);
      std::size_t index = 0;
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      if (parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size() && index >= 1 &&
          index <= seriesFound.size())
        chosen = &seriesFound[index - 1];
    }
    for (const DicomSeries& s : seriesFound)
      if (s.key == options.series) chosen = &s;
    if (!chosen) return fail(path + ": the folder holds no series " + options.series + ".");
  } else if (seriesFound.empty()) {
    return fail(path + ": the folder holds no DICOM images.");
  } else if (seriesFound.size() == 1) {
    chosen = &seriesFound.front();
  } else if (usable == 1) {
    for (const DicomSeries& s : seriesFound) {
      if (s.usable)
        chosen = &s;
      else
        std::cout << "Import: skipped series " << DicomSeries_describe(s) << ": " << s.problem << std::endl;
    }
  } else if (usable == 0) {
    std::string list;
    for (const DicomSeries& s : seriesFound) list += "\n  " + DicomSeries_describe(s) + ": " + s.problem;
    return fail(path + ": none of its " + std::to_string(seriesFound.size()) + " series can form a volume:" + list);
  } else {
    result = IMPORT_CHOOSE_SERIES;
    return fail(path + ": the folder holds " + std::to_string(usable) + " volumes; choose the series to import.");
  }
  if (!chosen->usable) {
    const std::string where = seriesFound.size() == 1 ? path : path + " (series " + DicomSeries_describe(*chosen) + ")";
    return fail(where + ": " + chosen->problem);
  }
  if (chosen->multiFrame) return importFile(chosen->files.front(), options.progress);
  return importSlices(path, chosen->files, options.progress);
}

bool Import::importSlices(const std::string& path, std::vector<std::string> names, ProgressObserver* progress) {
  if (names.size() < 2) return fail(path + ": a single slice is not a 3D volume.");
  if (names.size() > static_cast<std::size_t>(kMaxDimension))
    return fail(path + ": the series holds " + std::to_string(names.size()) + " files, more than " +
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
        direct = Reorient_plan(vectors, true, provisional);
        if (direct) {
          // The offsets of one slice: its columns and rows; the slice axis
          // has one plane, placed through the destination pointer.
          const int sliceDims[3] = {f.columns, f.rows, 1};
          Reorient_offsets(provisional, sliceDims, std::vector<int>(), nd, sliceOffsets);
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
      Reorient_gather(es, samples, record.buffer.data() + es * i * dstStride[provisional.newAxis[2]], sliceNd,
                      dstStride, sliceOffsets);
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
  // No unit unless every slice names the same.
  for (const FileInfo& f : infos)
    if (f.valueUnit != first.valueUnit) record.valueUnit.clear();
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
  if (!spacingUsable(record, reason)) return fail(path + ": " + reason);
  if (!direct) {
    mapWideSamples(record);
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
    if (!Reorient_directions(&probe, true, plan))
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
      return importSlices(path, names, progress);
    }
    Reorient_directions(&record, true, plan);
    // Plane t of the slice axis holds the stored slice of sorted rank t (or
    // n - 1 - t where the slices run against the wanted direction).
    std::vector<int> from(n);
    for (std::size_t t = 0; t < n; ++t) from[t] = order[plan.moveFlip[2] ? n - 1 - t : t];
    Reorient_permutePlanes(record.buffer.data(), nd, plan.newAxis[2], first.bitsAllocated / 8, from);
    Reorient_dimensions(&record, plan);
  }
  if (allocateControlVolume)
    LargeBuffer_allocate(record.controlVolume, static_cast<std::size_t>(DCMData_controlVolumeSize(record)));
  return true;
}

bool Import::ReorientImageVolume(_DCMDataStruct* record) { return ReorientImageVolume(record, std::vector<int>()); }

bool Import::ReorientImageVolume(_DCMDataStruct* r, const std::vector<int>& sliceSlots) {
  return Reorient_volume(r, sliceSlots);
}
