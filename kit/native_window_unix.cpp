#include <X11/Xlib.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "kit/native_window.h"

// GLFW's own declarations (glfw3native.h) also pull in the XRandR headers, which nothing
// here needs.
extern "C" {
Display* glfwGetX11Display();
::Window glfwGetX11Window(GLFWwindow* window);
}

namespace kit {

void setMapBackground(GLFWwindow* window, Rgba color) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  XWindowAttributes attributes;
  if (!display || !handle || !XGetWindowAttributes(display, handle, &attributes)) return;
  XColor pixel{};
  pixel.red = static_cast<unsigned short>(color.r * 257);  // 8 bits to 16
  pixel.green = static_cast<unsigned short>(color.g * 257);
  pixel.blue = static_cast<unsigned short>(color.b * 257);
  pixel.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(display, attributes.colormap, &pixel)) return;
  XSetWindowBackground(display, handle, pixel.pixel);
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
