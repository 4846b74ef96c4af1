// Storage of the large voxel and tag arrays.
//
// A fresh tag volume is hundreds of megabytes of zeros of which a session
// touches a small part, and every first touch of a page costs the kernel a
// page clear. LargeBytes takes its memory straight from the system, where it
// is already zero, and does not write it again when the array is sized: a
// page costs nothing until it is used. Size these arrays with
// LargeBuffer_allocate or assign(n, value); growing one with resize() after
// shrinking it keeps the old bytes instead of zeroing them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

void* LargeBuffer_acquire(std::size_t bytes);
void LargeBuffer_release(void* p, std::size_t bytes);
// Bytes acquired and not yet released, over the whole process (what the
// volume arrays hold; tests check with it that nothing is kept by mistake).
uint64_t LargeBuffer_bytesInUse();

template <typename T>
struct ZeroPageAllocator {
  using value_type = T;
  ZeroPageAllocator() noexcept = default;
  template <typename U>
  ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(LargeBuffer_acquire(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { LargeBuffer_release(p, n * sizeof(T)); }
  // Default construction leaves the (already zero) memory as it is.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroPageAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const ZeroPageAllocator<U>&) const noexcept {
    return false;
  }
};

using LargeBytes = std::vector<uint8_t, ZeroPageAllocator<uint8_t>>;

// Byte-wise comparison with plain byte vectors.
inline bool operator==(const LargeBytes& a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
inline bool operator==(const std::vector<uint8_t>& a, const LargeBytes& b) { return b == a; }
inline bool operator!=(const LargeBytes& a, const std::vector<uint8_t>& b) { return !(a == b); }
inline bool operator!=(const std::vector<uint8_t>& a, const LargeBytes& b) { return !(b == a); }

// Replaces the contents of `v` by `n` zero bytes (the old storage is released first).
void LargeBuffer_allocate(LargeBytes& v, std::size_t n);
