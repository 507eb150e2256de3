#include "kit/native_window.h"

namespace kit {

// GLFW's window class erases nothing, and the desktop compositor keeps showing the window's
// last presented contents; the loop presents the first frame right after showing it.
void setMapBackground(GLFWwindow*, Rgba) {}

// The Windows heap decommits freed blocks by itself.
void returnFreedMemory() {}

// The working-set manager trims unused image pages by itself.
void releaseReadOnlyPages(std::span<const unsigned char>) {}

}  // namespace kit
