#include <X11/Xlib.h>

#include "kit/glfw/map_background.h"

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

}  // namespace kit
