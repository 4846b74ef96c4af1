#include "project/Checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli polynomial

// Eight tables for slicing by eight bytes.
struct Tables {
  std::array<std::array<uint32_t, 256>, 8> t{};
  constexpr Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};
constexpr Tables kTables;

uint32_t portable(uint32_t crc, const uint8_t* p, std::size_t n) {
  const auto& t = kTables.t;
  while (n >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= crc;  // little-endian hosts; see the byte loop below for others
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

uint32_t portableAnyEndian(uint32_t crc, const uint8_t* p, std::size_t n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return portable(crc, p, n);
#else
  const auto& t = kTables.t;
  while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
#endif
}

#if defined(__x86_64__)
// The instruction takes three cycles but can start one every cycle: three
// independent streams over neighbouring blocks keep it busy. The CRC of a
// block joins the one before it by shifting that one over the block's length
// (a linear map, kept as tables), since crc(c, A B) = shift|B|(crc(c, A)) ^
// crc(0, B).
constexpr std::size_t kBlock = 8192;

struct Shift {
  std::array<std::array<uint32_t, 256>, 4> t{};
  Shift() {
    // The image of each register bit after kBlock zero bytes.
    uint32_t column[32];
    for (int bit = 0; bit < 32; ++bit) {
      uint32_t c = uint32_t(1) << bit;
      for (std::size_t i = 0; i < kBlock; ++i) c = (c >> 8) ^ kTables.t[0][c & 0xFF];
      column[bit] = c;
    }
    for (int k = 0; k < 4; ++k)
      for (uint32_t b = 0; b < 256; ++b) {
        uint32_t v = 0;
        for (int j = 0; j < 8; ++j)
          if (b & (1u << j)) v ^= column[8 * k + j];
        t[k][b] = v;
      }
  }
  uint32_t operator()(uint32_t c) const {
    return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
  }
};

__attribute__((target("sse4.2"))) uint32_t hardware(uint32_t crc, const uint8_t* p, std::size_t n) {
  uint64_t c = crc;
  if (n >= 3 * kBlock) {
    static const Shift shift;
    while (n >= 3 * kBlock) {
      uint64_t c1 = 0, c2 = 0;
      for (std::size_t i = 0; i < kBlock; i += 8) {
        uint64_t a, b, d;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + kBlock + i, 8);
        std::memcpy(&d, p + 2 * kBlock + i, 8);
        c = _mm_crc32_u64(c, a);
        c1 = _mm_crc32_u64(c1, b);
        c2 = _mm_crc32_u64(c2, d);
      }
      c = shift(static_cast<uint32_t>(c)) ^ static_cast<uint32_t>(c1);
      c = shift(static_cast<uint32_t>(c)) ^ static_cast<uint32_t>(c2);
      p += 3 * kBlock;
      n -= 3 * kBlock;
    }
  }
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    c = _mm_crc32_u64(c, v);
    p += 8;
    n -= 8;
  }
  uint32_t c32 = static_cast<uint32_t>(c);
  while (n--) c32 = _mm_crc32_u8(c32, *p++);
  return c32;
}

bool hasHardware() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

uint32_t Checksum_crc32cPortable(uint32_t crc, const void* data, std::size_t size) {
  return ~portableAnyEndian(~crc, static_cast<const uint8_t*>(data), size);
}

uint32_t Checksum_crc32c(uint32_t crc, const void* data, std::size_t size) {
#if defined(__x86_64__)
  if (hasHardware()) return ~hardware(~crc, static_cast<const uint8_t*>(data), size);
#endif
  return Checksum_crc32cPortable(crc, data, size);
}
