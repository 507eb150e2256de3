#pragma once

#include <future>
#include <string>

#include "kit/ui/png.h"

struct GLFWwindow;

namespace kit {

// Names the X11 class and instance of the windows created next after `id`, so that desktop
// entries and task bars match them to the application. Call between glfwInit and
// glfwCreateWindow; other window systems ignore it.
void hintWindowClass(const std::string& id);

// Gives the hidden `window` the identity's icon, decoded, so that task bars show it from the
// moment the window maps; the system keeps its own copy and scales it to the sizes it shows.
// Where that takes long, it goes on aside while the UI thread draws the first frame: the
// answer is valid then, and the window must not map before it is ready.
std::future<void> giveIdentityIcon(GLFWwindow* window, RgbaImage icon);

}  // namespace kit
