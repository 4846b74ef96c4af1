// CRC-32C (Castagnoli), the checksum a project header records for each of
// its side files. Computed with the processor's CRC instruction where there
// is one (x86-64 with SSE 4.2), with tables elsewhere; both give the same
// values.
#pragma once

#include <cstddef>
#include <cstdint>

// Extends `crc` (0 to start) over `size` bytes and returns the new value;
// chained calls over consecutive pieces give the checksum of the whole.
uint32_t Checksum_crc32c(uint32_t crc, const void* data, std::size_t size);
// The same computed with tables only (what runs without the instruction).
uint32_t Checksum_crc32cPortable(uint32_t crc, const void* data, std::size_t size);
