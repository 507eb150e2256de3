// The icon is decoded and goes to the X server as _NET_WM_ICON over a connection of its own,
// on a thread: a megabyte of pixels takes milliseconds to decode and send, and Xlib takes them
// as a long per pixel, which GLFW would copy whole, twice the icon's size at once.
#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/metadata.h"
#include "kit/glfw/window_identity.h"
#include "kit/glfw/x11_native.h"
#include "kit/ui/png.h"

namespace kit {
namespace {

// Rows of the icon sent at a time: a small buffer instead of a copy of the whole icon.
constexpr int bandRows = 64;

void change(Display* display, ::Window window, Atom property, int mode,
            const std::vector<long>& values) {
  XChangeProperty(display, window, property, XA_CARDINAL, 32, mode,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

// The icon as _NET_WM_ICON holds it: its width and height, then each pixel as ARGB, appended
// a band of rows at a time while no one sees the window yet.
void setIcon(Display* display, ::Window window, const RgbaImage& icon) {
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  change(display, window, property, PropModeReplace, {icon.width, icon.height});
  std::vector<long> band;
  const auto rowBytes = static_cast<std::size_t>(icon.width) * 4;
  for (int top = 0; top < icon.height; top += bandRows) {
    const int rows = std::min(bandRows, icon.height - top);
    const unsigned char* from = icon.pixels.data() + top * rowBytes;
    band.clear();
    for (const unsigned char* p = from; p != from + rows * rowBytes; p += 4) {
      band.push_back(static_cast<long>(static_cast<unsigned long>(p[3]) << 24 |
                                       static_cast<unsigned long>(p[0]) << 16 |
                                       static_cast<unsigned long>(p[1]) << 8 | p[2]));
    }
    change(display, window, property, PropModeAppend, band);
  }
}

}  // namespace

std::function<void()> startGivingIdentityIcon(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (!display || !handle) return [] {};
  std::shared_future<void> given = std::async(
      std::launch::async, [name = std::string(DisplayString(display)), handle] {
        const std::optional<RgbaImage> icon = decodePng(metadata().icon.content);
        if (!icon) return;
        Display* own = XOpenDisplay(name.c_str());
        if (!own) return;
        setIcon(own, handle, *icon);
        XCloseDisplay(own);  // after a round trip: the server has the whole icon
      });
  return [given] { given.wait(); };
}

}  // namespace kit
