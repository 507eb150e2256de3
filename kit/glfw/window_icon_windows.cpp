#include <GLFW/glfw3.h>

#include <future>
#include <optional>

#include "kit/core/metadata.h"
#include "kit/glfw/window_identity.h"
#include "kit/ui/png.h"

namespace kit {

// Decoded aside; Windows makes its icons from the pixels at once, on the UI thread.
std::function<void()> startGivingIdentityIcon(GLFWwindow* window) {
  std::shared_future<std::optional<RgbaImage>> decoding =
      std::async(std::launch::async, [] { return decodePng(metadata().icon.content); });
  return [window, decoding] {
    const std::optional<RgbaImage>& icon = decoding.get();
    if (!icon) return;
    // GLFW's image type holds mutable pixels, yet it only copies them.
    const GLFWimage image{icon->width, icon->height,
                          const_cast<unsigned char*>(icon->pixels.data())};
    glfwSetWindowIcon(window, 1, &image);
  };
}

}  // namespace kit
