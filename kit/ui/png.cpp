#include "kit/ui/png.h"

#include <climits>

// Only the PNG decoder, private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace kit {

std::optional<RgbaImage> decodePng(std::span<const unsigned char> png) {
  if (png.empty() || png.size() > INT_MAX) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                          &channels, STBI_rgb_alpha);
  if (!pixels) return std::nullopt;
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  RgbaImage image{width, height, {pixels, pixels + count}};
  stbi_image_free(pixels);
  return image;
}

}  // namespace kit
