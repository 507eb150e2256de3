#pragma once

#include <span>

namespace kit {

// Has every thread allocate from the one heap, instead of a heap of its own for each of the
// threads that allocate: each holds a few pages for a few allocations. Before any thread
// starts.
void shareOneHeap();

// Hands memory that was freed but is still held by the allocator (on every thread's heap)
// back to the system, after start-up work that allocated much of it.
void returnFreedMemory();

// Lets the system drop the pages of `data`, read-only data of the executable, from memory;
// they are read back from the file if touched again.
void releaseReadOnlyPages(std::span<const unsigned char> data);

}  // namespace kit
