#pragma once

#include <optional>
#include <span>
#include <vector>

namespace kit {

// An image as 8-bit RGBA, not premultiplied, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Decodes PNG bytes; nothing when they are not a PNG image.
std::optional<RgbaImage> decodePng(std::span<const unsigned char> png);

}  // namespace kit
