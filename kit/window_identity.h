#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

struct GLFWwindow;

namespace kit {

// An image as 8-bit RGBA, not premultiplied, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Decodes PNG bytes; nothing when they are not a PNG image.
std::optional<RgbaImage> decodePng(std::span<const unsigned char> png);

// Names the X11 class and instance of the windows created next after `id`, so that desktop
// entries and task bars match them to the application. Call between glfwInit and
// glfwCreateWindow; other window systems ignore it.
void hintWindowClass(const std::string& id);

// Gives `window` the registered identity record's icon, when it has one that decodes; the
// system scales it to the sizes it shows.
void showIdentityIcon(GLFWwindow* window);

}  // namespace kit
