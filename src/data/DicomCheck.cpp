#include "data/DicomCheck.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kUndefined = 0xffffffffu;
constexpr int kMaxDepth = 16;

const char* const kExplicitLittle = "1.2.840.10008.1.2.1";
const char* const kImplicitLittle = "1.2.840.10008.1.2";
const char* const kExplicitBig = "1.2.840.10008.1.2.2";
const char* const kDeflated = "1.2.840.10008.1.2.1.99";

// The value representations of the standard; the second group has a 4-byte
// length in explicit VR.
const char* const kShortVRs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO",
                                 "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
const char* const kLongVRs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};

bool among(char a, char b, const char* const* list, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (list[i][0] == a && list[i][1] == b) return true;
  return false;
}

// Attributes the DICOM library reads as numbers while it builds an image:
// their VR (when the file states one) and the length of their value must be
// what the standard gives them.
struct TypedAttribute {
  uint16_t group, element;
  const char* vr;
  uint32_t unit;  // the value length must be a multiple of this (and not 0)
  uint32_t most;  // nor larger than this
};
const TypedAttribute kTyped[] = {
    {0x0028, 0x0002, "US", 2, 2},     // Samples per Pixel
    {0x0028, 0x0006, "US", 2, 2},     // Planar Configuration
    {0x0028, 0x0010, "US", 2, 2},     // Rows
    {0x0028, 0x0011, "US", 2, 2},     // Columns
    {0x0028, 0x0100, "US", 2, 2},     // Bits Allocated
    {0x0028, 0x0101, "US", 2, 2},     // Bits Stored
    {0x0028, 0x0102, "US", 2, 2},     // High Bit
    {0x0028, 0x0103, "US", 2, 2},     // Pixel Representation
    {0x0028, 0x0008, "IS", 1, 1024},  // Number of Frames
    {0x0028, 0x0030, "DS", 1, 1024},  // Pixel Spacing
    {0x0018, 0x0050, "DS", 1, 1024},  // Slice Thickness
    {0x0018, 0x0088, "DS", 1, 1024},  // Spacing Between Slices
    {0x0020, 0x0032, "DS", 1, 1024},  // Image Position (Patient)
    {0x0020, 0x0037, "DS", 1, 1024},  // Image Orientation (Patient)
    {0x0028, 0x1052, "DS", 1, 1024},  // Rescale Intercept
    {0x0028, 0x1053, "DS", 1, 1024},  // Rescale Slope
    {0x0002, 0x0010, "UI", 1, 1024},  // Transfer Syntax UID
    {0x0008, 0x0016, "UI", 1, 1024},  // SOP Class UID
    {0x0002, 0x0002, "UI", 1, 1024},  // Media Storage SOP Class UID
};

class Walker {
 public:
  Walker(const uint8_t* data, std::size_t size) : d(data), size(size) {}

  bool bigEndian = false;
  std::string why;
  std::string transferSyntax;
  std::string seriesUID;  // of the data set's top level, as stored

  uint16_t u16(std::size_t p) const {
    return bigEndian ? static_cast<uint16_t>(d[p] << 8 | d[p + 1]) : static_cast<uint16_t>(d[p] | d[p + 1] << 8);
  }
  uint32_t u32(std::size_t p) const {
    return bigEndian ? (uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | d[p + 3])
                     : (uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24);
  }
  bool fail(const std::string& what) {
    if (why.empty()) why = what;
    return false;
  }

  static std::string tagText(uint16_t group, uint16_t element) {
    char s[16];
    std::snprintf(s, sizeof s, "(%04X,%04X)", group, element);
    return s;
  }

  bool typedOk(uint16_t group, uint16_t element, const char* vr, uint32_t length) {
    for (const TypedAttribute& t : kTyped) {
      if (t.group != group || t.element != element) continue;
      if (vr && (vr[0] != t.vr[0] || vr[1] != t.vr[1]))
        return fail("the attribute " + tagText(group, element) + " has the value representation " + std::string(vr, 2) +
                    " instead of " + t.vr);
      if (length == kUndefined || (length != 0 && (length % t.unit != 0 || length > t.most)))
        return fail("the attribute " + tagText(group, element) + " has a value of an impossible length");
      return true;
    }
    return true;
  }

  // Data elements in [pos, limit). With `inItem` the walk ends at an item
  // delimitation item, which must come before the limit. `group2` walks the
  // file meta information: it stops before the first element of another group.
  bool elements(std::size_t& pos, std::size_t limit, bool explicitVR, bool inItem, int depth, bool group2 = false) {
    if (depth > kMaxDepth) return fail("sequences are nested too deeply");
    uint32_t previous = 0;
    bool first = true;
    while (pos < limit) {
      if (limit - pos < 8) return fail("a data element is cut off");
      const uint16_t group = u16(pos), element = u16(pos + 2);
      if (group2 && group != 0x0002) return true;
      if (group == 0xfffe) {
        if (inItem && element == 0xe00d) {
          pos += 8;
          return true;
        }
        return fail("an item tag appears outside a sequence");
      }
      // The standard orders data elements by tag; the library's data set
      // relies on it.
      const uint32_t tag = uint32_t(group) << 16 | element;
      if (!first && tag <= previous) return fail("the data elements are not in ascending tag order");
      if (!group2 && depth == 0 && group == 0x0002) return fail("file meta information stands inside the data set");
      first = false;
      previous = tag;
      std::size_t p = pos + 4;
      uint32_t length = 0;
      bool sequence = false, contentExplicit = explicitVR, encapsulatable = false;
      char vr[2] = {0, 0};
      if (explicitVR) {
        vr[0] = static_cast<char>(d[p]);
        vr[1] = static_cast<char>(d[p + 1]);
        const bool longForm = among(vr[0], vr[1], kLongVRs, sizeof kLongVRs / sizeof kLongVRs[0]);
        if (!longForm && !among(vr[0], vr[1], kShortVRs, sizeof kShortVRs / sizeof kShortVRs[0]))
          return fail("the data element " + tagText(group, element) + " has no valid value representation");
        if (longForm) {
          if (limit - pos < 12) return fail("a data element is cut off");
          if (d[p + 2] != 0 || d[p + 3] != 0) return fail("a reserved field of a data element is not zero");
          length = u32(p + 4);
          p += 8;
        } else {
          length = u16(p + 2);
          p += 4;
        }
        sequence = vr[0] == 'S' && vr[1] == 'Q';
        if (vr[0] == 'U' && vr[1] == 'N' && length == kUndefined) {
          sequence = true;  // a sequence of unknown type is encoded implicitly
          contentExplicit = false;
        }
        encapsulatable = vr[0] == 'O' && (vr[1] == 'B' || vr[1] == 'W');
      } else {
        length = u32(p);
        p += 4;
        sequence = length == kUndefined;
        encapsulatable = true;
      }
      if (!typedOk(group, element, explicitVR ? vr : nullptr, length)) return false;
      // File meta information holds plain values of defined length only.
      if (group2 && (sequence || length == kUndefined))
        return fail("the file meta information holds a sequence or a value of undefined length");
      const bool pixelData = group == 0x7fe0 && element == 0x0010;
      if (length == kUndefined) {
        if (pixelData && encapsulatable && depth == 0) {
          if (!fragments(p, limit)) return false;
        } else if (sequence) {
          if (!items(p, limit, true, contentExplicit, depth + 1)) return false;
        } else {
          return fail("an element of undefined length is not a sequence");
        }
      } else {
        if (length > limit - p) return fail("a value reaches past the end of the file");
        if (group2 && element == 0x0010) transferSyntax.assign(reinterpret_cast<const char*>(d + p), length);
        if (!group2 && depth == 0 && group == 0x0020 && element == 0x000e)
          seriesUID.assign(reinterpret_cast<const char*>(d + p), length);
        if (sequence && length > 0) {
          std::size_t q = p;
          if (!items(q, p + length, false, contentExplicit, depth + 1)) return false;
        }
        p += length;
      }
      pos = p;
    }
    return inItem ? fail("an item has no end") : true;
  }

  bool items(std::size_t& pos, std::size_t limit, bool undefinedLength, bool explicitVR, int depth) {
    while (true) {
      if (!undefinedLength && pos == limit) return true;
      if (limit - pos < 8) return fail("a sequence is cut off");
      const uint16_t group = u16(pos), element = u16(pos + 2);
      const uint32_t length = u32(pos + 4);
      if (group == 0xfffe && element == 0xe0dd) {
        if (!undefinedLength) return fail("a sequence delimiter in a sequence of defined length");
        pos += 8;
        return true;
      }
      if (group != 0xfffe || element != 0xe000) return fail("a sequence holds something other than items");
      pos += 8;
      if (length == kUndefined) {
        if (!elements(pos, limit, explicitVR, true, depth)) return false;
      } else {
        if (length > limit - pos) return fail("an item reaches past the end of its sequence");
        std::size_t q = pos;
        if (!elements(q, pos + length, explicitVR, false, depth)) return false;
        pos += length;
      }
    }
  }

  bool fragments(std::size_t& pos, std::size_t limit) {
    while (true) {
      if (limit - pos < 8) return fail("the compressed pixel data is cut off");
      const uint16_t group = u16(pos), element = u16(pos + 2);
      const uint32_t length = u32(pos + 4);
      pos += 8;
      if (group == 0xfffe && element == 0xe0dd) {
        if (length != 0) return fail("the compressed pixel data ends with a damaged delimiter");
        return true;
      }
      if (group != 0xfffe || element != 0xe000 || length == kUndefined) return fail("a pixel fragment is not valid");
      if (length > limit - pos) return fail("a pixel fragment reaches past the end of the file");
      pos += length;
    }
  }

  // The file meta information: explicit VR little endian elements of group
  // 0002, the transfer syntax among them.
  bool meta(std::size_t& pos) {
    if (!elements(pos, size, true, false, 0, true)) return false;
    while (!transferSyntax.empty() && (transferSyntax.back() == '\0' || transferSyntax.back() == ' '))
      transferSyntax.pop_back();
    return true;
  }

  const uint8_t* d;
  std::size_t size;
};

// Inflates a raw deflate stream (no zlib header) of at most `most` bytes.
bool inflateRaw(const uint8_t* data, std::size_t size, std::size_t most, std::vector<uint8_t>& out, std::string& why) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    why = "the deflated data set cannot be inflated";
    return false;
  }
  out.clear();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  while (status == Z_OK) {
    if (out.size() >= most) {
      inflateEnd(&z);
      why = "the deflated data set inflates beyond the memory allowed";
      return false;
    }
    const std::size_t chunk = std::min<std::size_t>(std::size_t(1) << 20, most - out.size());
    const std::size_t at = out.size();
    out.resize(at + chunk);
    z.next_out = out.data() + at;
    z.avail_out = static_cast<uInt>(chunk);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(at + (chunk - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    why = "the deflated data set is truncated or damaged";
    return false;
  }
  return true;
}

}  // namespace

bool DicomCheck_supportedTransferSyntax(const std::string& uid) {
  static const char* const supported[] = {
      kImplicitLittle,          kExplicitLittle, kExplicitBig, kDeflated,
      "1.2.840.10008.1.2.5",     // RLE Lossless
      "1.2.840.10008.1.2.4.50",  // JPEG Baseline
      "1.2.840.10008.1.2.4.51",  // JPEG Extended
      "1.2.840.10008.1.2.4.57",  // JPEG Lossless
      "1.2.840.10008.1.2.4.70",  // JPEG Lossless, first-order prediction
      "1.2.840.10008.1.2.4.80",  // JPEG-LS Lossless
      "1.2.840.10008.1.2.4.81",  // JPEG-LS Near-Lossless
      "1.2.840.10008.1.2.4.90",  // JPEG 2000 Lossless
      "1.2.840.10008.1.2.4.91",  // JPEG 2000
  };
  for (const char* s : supported)
    if (uid == s) return true;
  return false;
}

bool DicomCheck_structure(const uint8_t* data, std::size_t size, DicomCheckResult* result, std::size_t maxInflated) {
  DicomCheckResult local;
  DicomCheckResult& r = result ? *result : local;
  r = DicomCheckResult();
  auto refuse = [&](DicomCheckProblem problem, const std::string& why) {
    r.problem = problem;
    r.reason = why;
    return false;
  };
  if (!data || size < 8) return refuse(DICOMCHECK_NOT_DICOM, "the file is too short for DICOM");
  const bool preamble = size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0;
  // Without the preamble a file may still start with its meta information
  // (group 0002, explicit VR little endian, as after the preamble).
  const bool bareMeta = !preamble && data[0] == 0x02 && data[1] == 0x00;
  if (preamble || bareMeta) {
    Walker w(data, size);
    std::size_t pos = preamble ? 132 : 0;
    if (!w.meta(pos)) {
      if (bareMeta) return refuse(DICOMCHECK_NOT_DICOM, "the file is not DICOM (" + w.why + ")");
      return refuse(DICOMCHECK_DAMAGED, "the file meta information is damaged: " + w.why);
    }
    r.transferSyntax = w.transferSyntax;
    if (w.transferSyntax.empty())
      return refuse(DICOMCHECK_DAMAGED, "the file meta information names no transfer syntax");
    if (pos >= size)
      return refuse(DICOMCHECK_DAMAGED, "the file is truncated: no data set follows its meta information");
    if (!DicomCheck_supportedTransferSyntax(w.transferSyntax)) {
      // Every other standard syntax encodes its data set as explicit VR
      // little endian: when that walk holds, the file's series is known.
      Walker dw(data, size);
      std::size_t p = pos;
      if (dw.elements(p, size, true, false, 0)) {
        r.seriesUID = dw.seriesUID;
        while (!r.seriesUID.empty() && (r.seriesUID.back() == '\0' || r.seriesUID.back() == ' '))
          r.seriesUID.pop_back();
      }
      return refuse(DICOMCHECK_TRANSFER_SYNTAX, "the transfer syntax " + w.transferSyntax + " is not supported");
    }
    if (w.transferSyntax == kDeflated) {
      std::vector<uint8_t> inflated;
      std::string why;
      if (!inflateRaw(data + pos, size - pos, maxInflated, inflated, why)) return refuse(DICOMCHECK_DAMAGED, why);
      Walker dw(inflated.data(), inflated.size());
      std::size_t p = 0;
      if (inflated.empty() || !dw.elements(p, inflated.size(), true, false, 0))
        return refuse(DICOMCHECK_DAMAGED, "the data set is truncated or damaged: " +
                                              (dw.why.empty() ? std::string("it is empty") : dw.why));
      return true;
    }
    const bool implicitVR = w.transferSyntax == kImplicitLittle;
    w.bigEndian = w.transferSyntax == kExplicitBig;
    if (!w.elements(pos, size, !implicitVR, false, 0))
      return refuse(DICOMCHECK_DAMAGED, "the data set is truncated or damaged: " + w.why);
    return true;
  }
  // No preamble and no meta information: a bare data set, implicit or
  // explicit little endian, taken as the DICOM library takes it: it starts
  // with group 0008 and is explicit exactly when a value representation
  // follows the first tag (the library guesses other encodings from other
  // starts, big endian among them).
  if (!(data[0] == 0x08 && data[1] == 0x00))
    return refuse(DICOMCHECK_NOT_DICOM, "the file is not DICOM (no DICOM preamble or data set)");
  const char a = static_cast<char>(data[4]), b = static_cast<char>(data[5]);
  const bool explicitVR = among(a, b, kShortVRs, sizeof kShortVRs / sizeof kShortVRs[0]) ||
                          among(a, b, kLongVRs, sizeof kLongVRs / sizeof kLongVRs[0]);
  Walker walk(data, size);
  std::size_t pos = 0;
  if (walk.elements(pos, size, explicitVR, false, 0)) return true;
  return refuse(DICOMCHECK_NOT_DICOM, "the file is not DICOM (" + walk.why + ")");
}

bool DicomCheck_structure(const uint8_t* data, std::size_t size, std::string* reason) {
  DicomCheckResult r;
  const bool ok = DicomCheck_structure(data, size, &r);
  if (!ok && reason) *reason = r.reason;
  return ok;
}

DicomCheck_MemoryBuffer::DicomCheck_MemoryBuffer(const char* data, std::size_t size) {
  char* p = const_cast<char*>(data);
  setg(p, p, p + size);
}

DicomCheck_MemoryBuffer::pos_type DicomCheck_MemoryBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                   std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = 0;
  if (dir == std::ios_base::cur)
    base = gptr() - eback();
  else if (dir == std::ios_base::end)
    base = egptr() - eback();
  const off_type target = base + off;
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

DicomCheck_MemoryBuffer::pos_type DicomCheck_MemoryBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}
