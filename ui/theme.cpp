#include "ui/theme.h"

#include <array>
#include <utility>

#include "app/look.h"

namespace dnslens {
namespace {

constexpr std::array<std::pair<std::string_view, kit::Rgba>, 8> ownColors{{
    {"background", kit::rgb(0x0D1117)},
    {"foreground", kit::rgb(0xC9D1D9)},
    {"primary", accentGreen},
    {"button", kit::rgb(0x161B22)},
    {"inputBackground", kit::rgb(0x161B22)},
    {"hover", kit::rgb(0x1F262E)},
    {"separator", kit::rgb(0x21262D)},
    {"placeholder", mutedGrey},
}};

}  // namespace

kit::Rgba corvaneTheme::Color(std::string_view name, kit::Variant) const {
  for (const auto& [own, color] : ownColors) {
    if (own == name) return color;
  }
  return kit::builtinTheme().Color(name, kit::Variant::dark);
}

kit::FontFace corvaneTheme::Font(kit::TextStyle style) const {
  return kit::builtinTheme().Font(style);
}

kit::IconGlyph corvaneTheme::Icon(std::string_view name) const {
  return kit::builtinTheme().Icon(name);
}

float corvaneTheme::Size(std::string_view name) const {
  return kit::builtinTheme().Size(name);
}

}  // namespace dnslens
