#include "kit/glfw/window_identity.h"

#include <GLFW/glfw3.h>

namespace kit {

void hintWindowClass(const std::string& id) {
  glfwWindowHintString(GLFW_X11_CLASS_NAME, id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, id.c_str());
}

}  // namespace kit
