#pragma once

#include <string>

struct GLFWwindow;

namespace kit {

// Names the X11 class and instance of the windows created next after `id`, so that desktop
// entries and task bars match them to the application. Call between glfwInit and
// glfwCreateWindow; other window systems ignore it.
void hintWindowClass(const std::string& id);

// Gives `window` the registered identity record's icon, when it has one that decodes; the
// system scales it to the sizes it shows.
void showIdentityIcon(GLFWwindow* window);

}  // namespace kit
