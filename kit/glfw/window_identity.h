#pragma once

#include <string>

#include "kit/ui/png.h"

struct GLFWwindow;

namespace kit {

// Names the X11 class and instance of the windows created next after `id`, so that desktop
// entries and task bars match them to the application. Call between glfwInit and
// glfwCreateWindow; other window systems ignore it.
void hintWindowClass(const std::string& id);

// Gives `window` the identity's icon, decoded; the system keeps its own copy and scales it to
// the sizes it shows.
void showIdentityIcon(GLFWwindow* window, const RgbaImage& icon);

}  // namespace kit
