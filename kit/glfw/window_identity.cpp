#include "kit/glfw/window_identity.h"

#include <GLFW/glfw3.h>

namespace kit {

void hintWindowClass(const std::string& id) {
  glfwWindowHintString(GLFW_X11_CLASS_NAME, id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, id.c_str());
}

void showIdentityIcon(GLFWwindow* window, const RgbaImage& icon) {
  // GLFW's image type holds mutable pixels, yet it only copies them.
  const GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.pixels.data())};
  glfwSetWindowIcon(window, 1, &image);
}

}  // namespace kit
