#pragma once

#include <optional>
#include <string>

#include "kit/ui/application.h"

namespace kit {

// Why GlfwScreen::run() showed no window.
struct ScreenFailure {
  enum class Cause {
    noContent,       // the application has no window to show
    noWindowSystem,  // GLFW could not start (no display)
    noOpenGl,        // the display offers no OpenGL context of any version
  };
  Cause cause;
  std::string reason;  // the window system's words, for noOpenGl
};

// Shows an application's window on the display, through GLFW and OpenGL, and runs its
// event loop: the real sibling of HeadlessScreen. On the start-up thread only, which GLFW
// demands.
class GlfwScreen {
 public:
  // The window's icon is the registered identity's.
  explicit GlfwScreen(Application& app) : app_(app) {}

  // Shows the window and runs the event loop on this thread until the window has been
  // closed and its close hook has run. Renders only when something changed. Why not, with a
  // line on standard error, when no window could be opened.
  std::optional<ScreenFailure> run();

 private:
  Application& app_;
};

}  // namespace kit
