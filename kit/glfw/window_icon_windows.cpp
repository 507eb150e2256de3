#include <GLFW/glfw3.h>

#include "kit/glfw/window_identity.h"

namespace kit {

// Windows makes its icons from the pixels at once.
std::future<void> giveIdentityIcon(GLFWwindow* window, RgbaImage icon) {
  // GLFW's image type holds mutable pixels, yet it only copies them.
  const GLFWimage image{icon.width, icon.height, icon.pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
  return {};
}

}  // namespace kit
