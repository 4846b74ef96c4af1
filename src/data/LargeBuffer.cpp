#include "data/LargeBuffer.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>

namespace {

// Below this size memory comes from the heap (calloc), above it from mmap.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

std::atomic<uint64_t> inUse{0};

}  // namespace

void* LargeBuffer_acquire(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < kMappedFrom) {
    void* p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
    inUse += bytes;
    return p;
  }
  // Plain pages, no huge-page advice: measured beside other programs (the
  // import benchmark), first touches of fresh huge pages cost more than the
  // small pages the system has just had released.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  inUse += bytes;
  return p;
}

void LargeBuffer_release(void* p, std::size_t bytes) {
  if (!p) return;
  if (bytes == 0) bytes = 1;
  inUse -= bytes;
  if (bytes < kMappedFrom)
    std::free(p);
  else
    munmap(p, bytes);
}

void LargeBuffer_allocate(LargeBytes& v, std::size_t n) {
  LargeBytes().swap(v);
  v.resize(n);
}

uint64_t LargeBuffer_bytesInUse() { return inUse.load(); }
