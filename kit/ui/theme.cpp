#include "kit/ui/theme.h"

#include <array>
#include <utility>

namespace kit {
namespace {

struct NamedColor {
  std::string_view name;
  Rgba dark;
  Rgba light;
};

// The accent is blue; "focus", "selection" and the text on "primary" derive from it.
constexpr std::array palette{
    NamedColor{"background", rgb(0x171718), rgb(0xFFFFFF)},
    NamedColor{"foreground", rgb(0xF3F3F3), rgb(0x171718)},
    NamedColor{"primary", rgb(0x006CFF), rgb(0x006CFF)},
    NamedColor{"foregroundOnPrimary", rgb(0xFFFFFF), rgb(0xFFFFFF)},
    NamedColor{"button", rgb(0x282829), rgb(0xF5F5F5)},
    NamedColor{"disabled", rgb(0x39393A), rgb(0xE3E3E3)},
    NamedColor{"disabledButton", rgb(0x28292E), rgb(0xF5F5F5)},
    NamedColor{"error", rgb(0xF44336), rgb(0xF44336)},
    NamedColor{"foregroundOnError", rgb(0x171718), rgb(0xFFFFFF)},
    NamedColor{"focus", rgb(0x006CFF, 0x2A), rgb(0x006CFF, 0x2A)},
    NamedColor{"hover", rgb(0xFFFFFF, 0x0F), rgb(0x000000, 0x0F)},
    NamedColor{"inputBackground", rgb(0x202023), rgb(0xF3F3F3)},
    NamedColor{"inputBorder", rgb(0x39393A), rgb(0xE3E3E3)},
    NamedColor{"headerBackground", rgb(0x1B1B1B), rgb(0xF9F9F9)},
    NamedColor{"menuBackground", rgb(0x28292E), rgb(0xF5F5F5)},
    NamedColor{"overlayBackground", rgb(0x181D25), rgb(0xFFFFFF)},
    NamedColor{"placeholder", rgb(0xB2B2B2), rgb(0x888888)},
    NamedColor{"pressed", rgb(0xFFFFFF, 0x66), rgb(0x000000, 0x19)},
    NamedColor{"scrollBar", rgb(0xFFFFFF, 0x99), rgb(0x000000, 0x99)},
    NamedColor{"scrollBarBackground", rgb(0x202023), rgb(0xE3E3E3)},
    NamedColor{"selection", rgb(0x006CFF, 0x40), rgb(0x006CFF, 0x40)},
    NamedColor{"separator", rgb(0x000000), rgb(0xE3E3E3)},
    NamedColor{"shadow", rgb(0x000000, 0x66), rgb(0x000000, 0x33)},
    NamedColor{"success", rgb(0x43F436), rgb(0x43F436)},
    NamedColor{"foregroundOnSuccess", rgb(0x171718), rgb(0xFFFFFF)},
    NamedColor{"warning", rgb(0xFF9800), rgb(0xFF9800)},
    NamedColor{"foregroundOnWarning", rgb(0x171718), rgb(0xFFFFFF)},
};

constexpr std::array<std::pair<std::string_view, float>, 12> sizes{{
    {"text", 14},
    {"headingText", 24},
    {"padding", 4},
    {"innerPadding", 8},
    {"lineSpacing", 4},
    {"separator", 1},
    {"inputRadius", 5},
    {"selectionRadius", 3},
    {"iconInline", 20},
    {"scrollBar", 12},
    {"scrollBarSmall", 3},
    {"scrollBarRadius", 3},
}};

// Material Icons code points.
constexpr std::array<std::pair<std::string_view, char32_t>, 2> icons{{
    {"viewRefresh", 0xE5D5},
    {"arrowDropDown", 0xE5C5},
}};

class BuiltinTheme final : public Theme {
 public:
  Rgba Color(std::string_view name, Variant variant) const override {
    for (const auto& c : palette) {
      if (c.name == name) return variant == Variant::dark ? c.dark : c.light;
    }
    return {};
  }

  FontFace Font(TextStyle style) const override {
    if (style.monospace) return FontFace::monospace;
    if (style.bold && style.italic) return FontFace::boldItalic;
    if (style.bold) return FontFace::bold;
    if (style.italic) return FontFace::italic;
    return FontFace::regular;
  }

  IconGlyph Icon(std::string_view name) const override {
    for (const auto& [iconName, codepoint] : icons) {
      if (iconName == name) return {codepoint};
    }
    return {};
  }

  float Size(std::string_view name) const override {
    for (const auto& [sizeName, value] : sizes) {
      if (sizeName == name) return value;
    }
    return 0;
  }
};

}  // namespace

const Theme& builtinTheme() {
  static const BuiltinTheme theme;
  return theme;
}

}  // namespace kit
