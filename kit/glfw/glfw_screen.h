#pragma once

#include "kit/ui/application.h"

namespace kit {

// Shows an application's window on the display, through GLFW and OpenGL 3, and runs its
// event loop: the real sibling of HeadlessScreen. On the start-up thread only, which GLFW
// demands.
class GlfwScreen {
 public:
  explicit GlfwScreen(Application& app) : app_(app) {}

  // Shows the window and runs the event loop on this thread until the window has been
  // closed and its close hook has run. Renders only when something changed. False, with a
  // line on standard error, when no window could be opened.
  bool run();

 private:
  Application& app_;
};

}  // namespace kit
