#include "kit/glfw/window_identity.h"

#include <GLFW/glfw3.h>

#include "kit/core/metadata.h"
#include "kit/ui/png.h"

namespace kit {

void hintWindowClass(const std::string& id) {
  glfwWindowHintString(GLFW_X11_CLASS_NAME, id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, id.c_str());
}

void showIdentityIcon(GLFWwindow* window) {
  auto icon = decodePng(metadata().icon.content);
  if (!icon) return;
  const GLFWimage image{icon->width, icon->height, icon->pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
}

}  // namespace kit
