#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "kit/core/memory_release.h"

namespace kit {

void shareOneHeap() {
  mallopt(M_ARENA_MAX, 1);
}

void returnFreedMemory() {
  malloc_trim(0);
}

void releaseReadOnlyPages(std::span<const unsigned char> data) {
  // Only whole pages inside `data`: a page it shares with other data keeps its contents.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + data.size()) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace kit
