#include "kit/glfw/map_background.h"

namespace kit {

// GLFW's window class erases nothing, and the desktop compositor keeps showing the window's
// last presented contents; the loop presents the first frame right after showing it.
void setMapBackground(GLFWwindow*, Rgba) {}

// The first frame is presented right after the window shows.
bool setMapBackgroundToFrame(GLFWwindow*, int, int) {
  return false;
}

// The desktop compositor keeps showing the last presented frame while the window is resized.
void keepPixelsOnResize(GLFWwindow*) {}

}  // namespace kit
