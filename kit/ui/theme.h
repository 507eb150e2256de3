#pragma once

#include <cstdint>
#include <string_view>

namespace kit {

// 8 bits per channel, not premultiplied.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba rgb(std::uint32_t hex, std::uint8_t alpha = 0xFF) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex), alpha};
}

enum class Variant { light, dark };

struct TextStyle {
  bool bold = false;
  bool italic = false;
  bool monospace = false;
};

// The faces the toolkit embeds; a theme's Font query answers one of them.
enum class FontFace { regular, bold, italic, boldItalic, monospace };

// A glyph of the embedded icon font.
struct IconGlyph {
  char32_t codepoint = 0;
};

// The four queries through which widgets ask for their look. Asked on the UI thread.
class Theme {
 public:
  virtual ~Theme() = default;
  virtual Rgba Color(std::string_view name, Variant variant) const = 0;
  virtual FontFace Font(TextStyle style) const = 0;
  virtual IconGlyph Icon(std::string_view name) const = 0;
  virtual float Size(std::string_view name) const = 0;
};

// The built-in theme; its colours follow the variant asked for.
const Theme& builtinTheme();

}  // namespace kit
