#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/glfw/map_background.h"
#include "kit/glfw/x11_native.h"

namespace kit {
namespace {

// Rows of the frame copied at a time: a small buffer instead of a copy of the whole frame.
constexpr int stripRows = 32;

struct XWindow {
  Display* display = nullptr;
  ::Window handle = 0;
  XWindowAttributes attributes{};
};

// The window's X side; false when there is none to reach.
bool xWindowOf(GLFWwindow* window, XWindow& x) {
  x.display = glfwGetX11Display();
  x.handle = glfwGetX11Window(window);
  return x.display && x.handle && XGetWindowAttributes(x.display, x.handle, &x.attributes);
}

// Whether the window's pixels are 32-bit words holding 8-bit red, green and blue in the order
// GL writes as BGRA bytes: the layout frames are copied in, and whose colors need no lookup.
bool takesBgraWords(const XWindow& x) {
  const Visual* visual = x.attributes.visual;
  return (x.attributes.depth == 24 || x.attributes.depth == 32) && visual->red_mask == 0xFF0000 &&
         visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
}

// The window's pixel value of `color`, computed where the visual allows, else looked up.
bool pixelOf(const XWindow& x, Rgba color, unsigned long& pixel) {
  if (takesBgraWords(x)) {
    pixel = static_cast<unsigned long>(color.r) << 16 | static_cast<unsigned long>(color.g) << 8 |
            color.b;
    return true;
  }
  XColor found{};
  found.red = static_cast<unsigned short>(color.r * 257);  // 8 bits to 16
  found.green = static_cast<unsigned short>(color.g * 257);
  found.blue = static_cast<unsigned short>(color.b * 257);
  found.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(x.display, x.attributes.colormap, &found)) return false;
  pixel = found.pixel;
  return true;
}

// GL's rows run from the bottom up.
void flipRows(std::vector<std::uint32_t>& pixels, int width, int rows) {
  for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels.begin() + top * width, pixels.begin() + (top + 1) * width,
                     pixels.begin() + bottom * width);
  }
}

// Copies the back buffer into `pixmap`, a strip at a time.
void copyBackBuffer(const XWindow& x, Pixmap pixmap, int width, int height) {
  GC gc = XCreateGC(x.display, pixmap, 0, nullptr);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * stripRows);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (int glRow = 0; glRow < height; glRow += stripRows) {
    const int rows = std::min(stripRows, height - glRow);
    glReadPixels(0, glRow, width, rows, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    flipRows(pixels, width, rows);
    XImage* image =
        XCreateImage(x.display, x.attributes.visual, static_cast<unsigned>(x.attributes.depth),
                     ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                     static_cast<unsigned>(width), static_cast<unsigned>(rows), 32, 0);
    if (!image) break;
    image->byte_order = LSBFirst;  // the words as this machine wrote them
    XPutImage(x.display, pixmap, gc, image, 0, 0, 0, height - glRow - rows,
              static_cast<unsigned>(width), static_cast<unsigned>(rows));
    image->data = nullptr;  // the vector's, not the image's to free
    XDestroyImage(image);
  }
  XFreeGC(x.display, gc);
}

}  // namespace

void setMapBackground(GLFWwindow* window, Rgba color) {
  XWindow x;
  unsigned long pixel = 0;
  if (xWindowOf(window, x) && pixelOf(x, color, pixel))
    XSetWindowBackground(x.display, x.handle, pixel);
}

bool setMapBackgroundToFrame(GLFWwindow* window, int width, int height) {
  XWindow x;
  if (width <= 0 || height <= 0 || !xWindowOf(window, x) || !takesBgraWords(x)) return false;
  const Pixmap pixmap =
      XCreatePixmap(x.display, x.handle, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), static_cast<unsigned>(x.attributes.depth));
  copyBackBuffer(x, pixmap, width, height);
  XSetWindowBackgroundPixmap(x.display, x.handle, pixmap);
  XFreePixmap(x.display, pixmap);  // the window holds it while it is its background
  return true;
}

void keepPixelsOnResize(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (!display || !handle) return;
  XSetWindowAttributes attributes{};
  attributes.bit_gravity = NorthWestGravity;
  XChangeWindowAttributes(display, handle, CWBitGravity, &attributes);
}

}  // namespace kit
