#include "kit/fonts.h"

#include <imgui.h>

#include <cmath>
#include <span>

extern "C" {
extern const unsigned char kit_font_sans_regular[], kit_font_sans_regular_end[];
extern const unsigned char kit_font_sans_bold[], kit_font_sans_bold_end[];
extern const unsigned char kit_font_sans_italic[], kit_font_sans_italic_end[];
extern const unsigned char kit_font_sans_bold_italic[], kit_font_sans_bold_italic_end[];
extern const unsigned char kit_font_mono[], kit_font_mono_end[];
extern const unsigned char kit_font_fallback[], kit_font_fallback_end[];
extern const unsigned char kit_font_icons[], kit_font_icons_end[];
}

namespace kit {
namespace {

std::span<const unsigned char> bytes(const unsigned char* begin, const unsigned char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

// The sizes, in units, each face is rasterised at: the theme's text and heading sizes and
// the few sizes drawn text asks for. Other sizes scale the closest one.
std::vector<float> sizesOf(FontFace face) {
  switch (face) {
    case FontFace::regular:
      return {12, 14, 18, 24};
    case FontFace::bold:
      return {14, 18, 24};
    case FontFace::monospace:
      return {14, 30};
    case FontFace::italic:
    case FontFace::boldItalic:
    case FontFace::symbol:
      break;
  }
  return {14};
}
constexpr float iconSize = 20;

// Latin, Latin-1, general punctuation (— … ·) and the micro sign; arrows come from the
// fallback face because the sans face lacks them.
constexpr ImWchar textRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
constexpr ImWchar fallbackRanges[] = {0x2190, 0x2193, 0};
constexpr ImWchar iconRanges[] = {0xE000, 0xF8FF, 0};

ImFont* addFace(ImFontAtlas& atlas, std::span<const unsigned char> data, float pixels,
                const ImWchar* ranges, bool merge = false) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes live in the binary's read-only data
  config.MergeMode = merge;
  config.OversampleH = 2;
  config.PixelSnapH = false;
  // ImGui only reads the data; the cast is its API's, not a write.
  void* raw = const_cast<unsigned char*>(data.data());
  return atlas.AddFontFromMemoryTTF(raw, static_cast<int>(data.size()), pixels, &config, ranges);
}

std::span<const unsigned char> faceData(FontFace face) {
  switch (face) {
    case FontFace::bold:
      return bytes(kit_font_sans_bold, kit_font_sans_bold_end);
    case FontFace::italic:
      return bytes(kit_font_sans_italic, kit_font_sans_italic_end);
    case FontFace::boldItalic:
      return bytes(kit_font_sans_bold_italic, kit_font_sans_bold_italic_end);
    case FontFace::monospace:
      return bytes(kit_font_mono, kit_font_mono_end);
    case FontFace::regular:
    case FontFace::symbol:
      break;
  }
  return bytes(kit_font_sans_regular, kit_font_sans_regular_end);
}

}  // namespace

void Fonts::addTo(ImFontAtlas& atlas, float scale) {
  const auto fallback = bytes(kit_font_fallback, kit_font_fallback_end);
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    const auto face = static_cast<FontFace>(f);
    faces_[f].clear();
    for (float size : sizesOf(face)) {
      ImFont* font = addFace(atlas, faceData(face), size * scale, textRanges);
      addFace(atlas, fallback, size * scale, fallbackRanges, true);
      faces_[f].push_back({size, font});
    }
  }
  icons_ = addFace(atlas, bytes(kit_font_icons, kit_font_icons_end), iconSize * scale, iconRanges);
}

ImFont* Fonts::get(FontFace face, float size) const {
  const auto& sized = faces_[static_cast<std::size_t>(face)];
  const Sized* best = &sized.front();
  for (const auto& s : sized) {
    if (std::fabs(s.size - size) < std::fabs(best->size - size)) best = &s;
  }
  return best->font;
}

}  // namespace kit
