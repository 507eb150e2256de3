#pragma once

#include <functional>
#include <string>

struct GLFWwindow;

namespace kit {

// Names the X11 class and instance of the windows created next after `id`, so that desktop
// entries and task bars match them to the application. Call between glfwInit and
// glfwCreateWindow; other window systems ignore it.
void hintWindowClass(const std::string& id);

// Starts giving the hidden `window` the identity's icon, decoded from the registered record's
// PNG (none without one), aside while the UI thread makes the renderer, so that task bars
// show it from the moment the window maps; the system keeps its own copy and scales it to the
// sizes it shows. Answers what finishes it, to call on the UI thread before the first frame.
std::function<void()> startGivingIdentityIcon(GLFWwindow* window);

}  // namespace kit
