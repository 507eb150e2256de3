#include "kit/core/memory_release.h"

namespace kit {

// The process heap is one heap already.
void shareOneHeap() {}

// The Windows heap decommits freed blocks by itself.
void returnFreedMemory() {}

// The working-set manager trims unused image pages by itself.
void releaseReadOnlyPages(std::span<const unsigned char>) {}

}  // namespace kit
