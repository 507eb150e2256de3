#pragma once

#include <span>

#include "kit/theme.h"

struct GLFWwindow;

namespace kit {

// Has the window system fill `window` with `color` the moment it maps it, so that no frame
// of the window is ever empty, even before the first one is drawn. Call before showing it.
void setMapBackground(GLFWwindow* window, Rgba color);

// Hands memory that was freed but is still held by the allocator (on every thread's heap)
// back to the system, after start-up work that allocated much of it.
void returnFreedMemory();

// Lets the system drop the pages of `data`, read-only data of the executable, from memory;
// they are read back from the file if touched again.
void releaseReadOnlyPages(std::span<const unsigned char> data);

}  // namespace kit
