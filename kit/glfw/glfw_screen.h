#pragma once

#include <optional>
#include <utility>

#include "kit/ui/application.h"
#include "kit/ui/png.h"

namespace kit {

// Shows an application's window on the display, through GLFW and OpenGL 3, and runs its
// event loop: the real sibling of HeadlessScreen. On the start-up thread only, which GLFW
// demands.
class GlfwScreen {
 public:
  // `icon` is the identity's icon, decoded, for the window (none without one); it is let go
  // once the window system holds its copy.
  GlfwScreen(Application& app, std::optional<RgbaImage> icon) : app_(app), icon_(std::move(icon)) {}

  // Shows the window and runs the event loop on this thread until the window has been
  // closed and its close hook has run. Renders only when something changed. False, with a
  // line on standard error, when no window could be opened.
  bool run();

 private:
  Application& app_;
  std::optional<RgbaImage> icon_;
};

}  // namespace kit
