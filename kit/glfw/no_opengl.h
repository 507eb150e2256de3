#pragma once

#include <string>

#include "kit/glfw/desktop_notice.h"

namespace kit {

// Tells the user that the window cannot open for want of OpenGL, and what to install, where
// a program started from a menu has no terminal to read: a message box on Windows, which
// returns once the user has closed it; on Linux a desktop notice, when a notification service
// takes it within a few seconds. `appName` is the program's name for people; `reason` is the
// window system's own words.
void tellNoOpenGl(DesktopNotice& notice, const std::string& appName, const std::string& reason);

}  // namespace kit
