#include "data/LargeBuffer.h"

#include <sys/mman.h>

void LargeBuffer_allocate(std::vector<uint8_t>& v, std::size_t n) {
  std::vector<uint8_t>().swap(v);
  v.reserve(n);
  constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
  if (n >= 2 * huge) {
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(v.data()) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(v.data()) + n) & ~(huge - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  }
  v.resize(n);
}
