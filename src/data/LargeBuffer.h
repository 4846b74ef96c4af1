// Allocation of the large voxel and tag arrays. First touches of fresh
// memory are costly page by page; asking for huge pages before the array is
// filled makes them cheap. The result is zero-filled, like vector::assign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Replaces the contents of `v` by `n` zero bytes (the old storage is released first).
void LargeBuffer_allocate(std::vector<uint8_t>& v, std::size_t n);
