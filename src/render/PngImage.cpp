/*
 * A minimal PNG writer and reader built on zlib. The writer emits 8-bit RGBA with filter type 0 on
 * every row, in one IDAT chunk. The reader walks the chunks, joins the IDAT bodies, inflates them
 * in one call, undoes the five row filters, and widens RGB to RGBA with opaque alpha. Each chunk
 * is a big-endian length, a four-letter type, the body, and a CRC-32.
 */
#include "render/PngImage.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Reads a big-endian 32-bit value; the caller must make sure four bytes are there.
uint32_t get32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  put32(out, static_cast<uint32_t>(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers the type and body but not the length, which is why start is taken after put32.
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<uint32_t>(crc));
}

void fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

int paeth(int a, int b, int c) {
  // The predictor picks the neighbour closest to a + b - c, with ties going to a, then b. For
  // example, a = 10, b = 20, c = 15 gives p = 15 with distances 5, 5 and 0, so c is chosen.
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool PngImage_write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                    std::string* error) {
  // Extra trailing bytes are accepted; only the first width * height * 4 bytes are written.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    fail(error, "Image size and pixel data do not match.");
    return false;
  }
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
  for (int y = 0; y < height; ++y) {
    // Each row starts with filter byte 0, meaning no prediction, so the bytes that follow are the
    // pixels as given.
    raw.push_back(0);
    const uint8_t* row = rgba.data() + size_t(y) * size_t(width) * 4;
    raw.insert(raw.end(), row, row + size_t(width) * 4);
  }
  // compressBound gives the worst-case size; compress2 updates packedSize to the real length, and
  // the buffer is trimmed to that length below.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    fail(error, "Compression failed.");
    return false;
  }
  packed.resize(packedSize);
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // The five header bytes are bit depth 8, colour type 6 (RGBA), compression 0, filter method 0
  // and no interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", packed);
  chunk(file, "IEND", {});
  // A file that cannot be opened shows up as a failed write and gives the same message.
  std::ofstream out(path, std::ios::binary);
  if (!out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()))) {
    fail(error, "Cannot write " + path);
    return false;
  }
  return true;
}

bool PngImage_read(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail(error, "Cannot open " + path);
    return false;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
    fail(error, path + " is not a PNG file.");
    return false;
  }
  uint32_t w = 0, h = 0;
  int channels = 0;
  std::vector<uint8_t> packed;
  size_t pos = 8;
  // Each chunk has 12 bytes beyond its body. The length test uses subtraction so a huge length
  // cannot overflow pos. A truncated chunk ends the walk without an error, and CRCs are not
  // checked.
  while (pos + 12 <= file.size()) {
    uint32_t length = get32(&file[pos]);
    if (length > file.size() - pos - 12) break;
    const char* type = reinterpret_cast<const char*>(&file[pos + 4]);
    const uint8_t* body = &file[pos + 8];
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      w = get32(body);
      h = get32(body + 4);
      // Only bit depth (8), colour type (6 or 2) and interlace method (0) are checked; the
      // compression and filter method bytes are not.
      if (body[8] != 8 || (body[9] != 6 && body[9] != 2) || body[12] != 0) {
        fail(error, path + ": only 8-bit RGB or RGBA, non-interlaced images are read.");
        return false;
      }
      channels = body[9] == 6 ? 4 : 3;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      packed.insert(packed.end(), body, body + length);
    }
    pos += 12 + length;
  }
  // The 16384 cap bounds the allocation below to 16384 rows of 65537 bytes at most.
  if (channels == 0 || w == 0 || h == 0 || w > 16384 || h > 16384) {
    fail(error, path + ": missing or unsupported image header.");
    return false;
  }
  const size_t stride = size_t(w) * size_t(channels);
  std::vector<uint8_t> raw(size_t(h) * (stride + 1));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // The inflated size must match exactly, so data that inflates to fewer bytes is rejected as
  // damaged.
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    fail(error, path + ": damaged image data.");
    return false;
  }
  std::vector<uint8_t> pixels(size_t(h) * stride);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* src = &raw[y * (stride + 1) + 1];
    uint8_t* dst = &pixels[y * stride];
    const uint8_t* up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b is the byte above, and c is the byte
      // above-left; each is 0 outside the image.
      int a = i >= size_t(channels) ? dst[i - channels] : 0;
      int b = up ? up[i] : 0;
      int c = (up && i >= size_t(channels)) ? up[i - channels] : 0;
      int pred = 0;
      switch (filter) {
        case 0:
          pred = 0;
          break;
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          // The integer division rounds down, as the average filter requires.
          pred = (a + b) / 2;
          break;
        case 4:
          pred = paeth(a, b, c);
          break;
        default:
          fail(error, path + ": unknown row filter.");
          return false;
      }
      // Adding into uint8_t wraps modulo 256, which is the arithmetic PNG filters are defined
      // with.
      dst[i] = static_cast<uint8_t>(src[i] + pred);
    }
  }
  // The buffer is filled with 255 first, so a three-channel image gets opaque alpha in every
  // fourth byte.
  rgba->assign(size_t(w) * size_t(h) * 4, 255);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    for (int k = 0; k < channels; ++k) (*rgba)[i * 4 + k] = pixels[i * channels + k];
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
