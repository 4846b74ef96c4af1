#include "data/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

// Below this size memory comes from the heap (calloc), above it from mmap.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

}  // namespace

void* LargeBuffer_acquire(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < kMappedFrom) {
    void* p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Huge pages make the first touches of a filled array cheap.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  return p;
}

void LargeBuffer_release(void* p, std::size_t bytes) {
  if (!p) return;
  if (bytes == 0) bytes = 1;
  if (bytes < kMappedFrom)
    std::free(p);
  else
    munmap(p, bytes);
}

void LargeBuffer_allocate(LargeBytes& v, std::size_t n) {
  LargeBytes().swap(v);
  v.resize(n);
}
