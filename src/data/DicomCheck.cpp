#include "data/DicomCheck.h"

#include <cstring>

namespace {

constexpr uint32_t kUndefined = 0xffffffffu;
constexpr int kMaxDepth = 16;

class Walker {
 public:
  Walker(const uint8_t* data, std::size_t size) : d(data), size(size) {}

  bool bigEndian = false;
  std::string why;
  std::string transferSyntax;

  uint16_t u16(std::size_t p) const {
    return bigEndian ? static_cast<uint16_t>(d[p] << 8 | d[p + 1]) : static_cast<uint16_t>(d[p] | d[p + 1] << 8);
  }
  uint32_t u32(std::size_t p) const {
    return bigEndian ? (uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | d[p + 3])
                     : (uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24);
  }
  bool fail(const char* what) {
    if (why.empty()) why = what;
    return false;
  }

  // Data elements in [pos, limit). With `inItem` the walk ends at an item
  // delimitation item, which must come before the limit. `group2` stops at
  // the first element of another group (file meta information).
  bool elements(std::size_t& pos, std::size_t limit, bool explicitVR, bool inItem, int depth, bool group2 = false) {
    if (depth > kMaxDepth) return fail("sequences are nested too deeply");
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
      std::size_t p = pos + 4;
      uint32_t length = 0;
      bool sequence = false, contentExplicit = explicitVR, encapsulatable = false;
      if (explicitVR) {
        const char a = static_cast<char>(d[p]), b = static_cast<char>(d[p + 1]);
        if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return fail("a value representation is not valid");
        static const char* longForms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
        bool longForm = false;
        for (const char* v : longForms) longForm = longForm || (a == v[0] && b == v[1]);
        if (longForm) {
          if (limit - pos < 12) return fail("a data element is cut off");
          length = u32(p + 4);
          p += 8;
        } else {
          length = u16(p + 2);
          p += 4;
        }
        sequence = a == 'S' && b == 'Q';
        if (a == 'U' && b == 'N' && length == kUndefined) {
          sequence = true;  // a sequence of unknown type is encoded implicitly
          contentExplicit = false;
        }
        encapsulatable = a == 'O' && (b == 'B' || b == 'W');
      } else {
        length = u32(p);
        p += 4;
        sequence = length == kUndefined;
        encapsulatable = true;
      }
      const bool pixelData = group == 0x7fe0 && element == 0x0010;
      if (length == kUndefined) {
        if (pixelData && encapsulatable) {
          if (!fragments(p, limit)) return false;
        } else if (sequence) {
          if (!items(p, limit, true, contentExplicit, depth + 1)) return false;
        } else {
          return fail("an element of undefined length is not a sequence");
        }
      } else {
        if (length > limit - p) return fail("a value reaches past the end of the file");
        if (group2 && element == 0x0010) transferSyntax.assign(reinterpret_cast<const char*>(d + p), length);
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
      if (group == 0xfffe && element == 0xe0dd) return true;
      if (group != 0xfffe || element != 0xe000 || length == kUndefined) return fail("a pixel fragment is not valid");
      if (length > limit - pos) return fail("a pixel fragment reaches past the end of the file");
      pos += length;
    }
  }

  // The file meta information (explicit little endian); keeps the transfer syntax.
  bool meta(std::size_t& pos) {
    if (!elements(pos, size, true, false, 0, true)) return false;
    while (!transferSyntax.empty() && (transferSyntax.back() == '\0' || transferSyntax.back() == ' '))
      transferSyntax.pop_back();
    return true;
  }

  const uint8_t* d;
  std::size_t size;
};

}  // namespace

bool DicomCheck_structure(const uint8_t* data, std::size_t size, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (!data || size < 8) return refuse("the file is too short for DICOM");
  if (size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0) {
    Walker w(data, size);
    std::size_t pos = 132;
    if (!w.meta(pos)) return refuse("the file meta information is damaged: " + w.why);
    if (w.transferSyntax.empty()) return refuse("the file meta information names no transfer syntax");
    if (pos >= size) return refuse("the file holds no data set after its meta information");
    if (w.transferSyntax == "1.2.840.10008.1.2.1.99") return refuse("deflated files are not supported");
    const bool implicitVR = w.transferSyntax == "1.2.840.10008.1.2";
    w.bigEndian = w.transferSyntax == "1.2.840.10008.1.2.2";
    if (!w.elements(pos, size, !implicitVR, false, 0)) return refuse("the data set is damaged: " + w.why);
    return true;
  }
  // No preamble: a bare data set, implicit or explicit little endian.
  Walker implicitWalk(data, size), explicitWalk(data, size);
  std::size_t a = 0, b = 0;
  if (implicitWalk.elements(a, size, false, false, 0)) return true;
  if (explicitWalk.elements(b, size, true, false, 0)) return true;
  return refuse("the data set is damaged: " + implicitWalk.why);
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
