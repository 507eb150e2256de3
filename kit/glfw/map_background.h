#pragma once

#include "kit/ui/theme.h"

struct GLFWwindow;

namespace kit {

// Has the window system fill `window` with `color` the moment it maps it, so that no frame
// of the window is ever empty, even before the first one is drawn. Call before showing it.
void setMapBackground(GLFWwindow* window, Rgba color);

}  // namespace kit
