#include "kit/ui/fonts.h"

#include <imgui.h>
// Only the face's metrics are read; a private copy keeps the Windows build free of a library.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <cmath>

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

// The sizes, in units, each face is rasterised at: the ones the window draws, so that
// start-up rasterises nothing it does not show. Other sizes scale the closest one; a face
// with no size of its own (bold italic) borrows the regular face's.
std::vector<float> sizesOf(FontFace face) {
  switch (face) {
    case FontFace::regular:
      return {12, 14};
    case FontFace::bold:
      return {18, 24};
    case FontFace::italic:
      return {14};
    case FontFace::monospace:
      return {30};
    case FontFace::boldItalic:
      break;
  }
  return {};
}
constexpr float iconSize = 20;

// Faces that show outside text (names, operators, the zone): Latin, Latin-1, general
// punctuation (— … ·); arrows come from the fallback face because the sans face lacks them.
constexpr ImWchar textRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
// Faces that show only the program's own texts and addresses (headings, the address line):
// ASCII and general punctuation, which spares the atlas their largest glyphs.
constexpr ImWchar ownTextRanges[] = {0x0020, 0x007E, 0x2010, 0x2027, 0};

const ImWchar* rangesOf(FontFace face) {
  return face == FontFace::bold || face == FontFace::monospace ? ownTextRanges : textRanges;
}
constexpr ImWchar fallbackRanges[] = {0x2190, 0x2193, 0};
// Only the icons the built-in theme names: the icon face holds thousands.
constexpr ImWchar iconRanges[] = {0xE5C5, 0xE5C5, 0xE5D5, 0xE5D5, 0};

// The pixel height ImGui wants for a face whose em is `emPixels`: it spreads the height it
// is given over the ascent and descent, not over the em.
float heightForEm(std::span<const unsigned char> data, float emPixels) {
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
    return emPixels;
  return emPixels * stbtt_ScaleForMappingEmToPixels(&info, 1) / stbtt_ScaleForPixelHeight(&info, 1);
}

ImFont* addFace(ImFontAtlas& atlas, std::span<const unsigned char> data, float emPixels,
                const ImWchar* ranges, bool merge = false) {
  ImFontConfig config;
  // ImGui copies data it does not own, here once per face and size: megabytes. It reads the
  // binary's read-only bytes instead, as its own, and gives them back after the build
  // (handBackFontData), before anything could free them.
  config.FontDataOwnedByAtlas = true;
  config.MergeMode = merge;
  // Sideways oversampling sharpens small text; large text does not need it.
  config.OversampleH = emPixels < 18 ? 2 : 1;
  config.PixelSnapH = false;
  // ImGui only reads the data; the cast is its API's, not a write.
  void* raw = const_cast<unsigned char*>(data.data());
  return atlas.AddFontFromMemoryTTF(raw, static_cast<int>(data.size()), heightForEm(data, emPixels),
                                    &config, ranges);
}

// Takes the font bytes back from the built atlas, which would free them, and drops what
// only a build reads.
void handBackFontData(ImFontAtlas& atlas) {
  for (ImFontConfig& config : atlas.ConfigData) config.FontData = nullptr;
  atlas.ClearInputData();
}

}  // namespace

std::span<const unsigned char> fontData(FontFace face) {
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
      break;
  }
  return bytes(kit_font_sans_regular, kit_font_sans_regular_end);
}

std::vector<std::span<const unsigned char>> embeddedFontFiles() {
  return {bytes(kit_font_sans_regular, kit_font_sans_regular_end),
          bytes(kit_font_sans_bold, kit_font_sans_bold_end),
          bytes(kit_font_sans_italic, kit_font_sans_italic_end),
          bytes(kit_font_sans_bold_italic, kit_font_sans_bold_italic_end),
          bytes(kit_font_mono, kit_font_mono_end),
          bytes(kit_font_fallback, kit_font_fallback_end),
          bytes(kit_font_icons, kit_font_icons_end)};
}

Fonts::Fonts(float scale) : atlas_(std::make_unique<ImFontAtlas>()), scale_(scale) {
  atlas_->Flags |= ImFontAtlasFlags_NoMouseCursors;  // the system draws the pointer
  const auto fallback = bytes(kit_font_fallback, kit_font_fallback_end);
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    const auto face = static_cast<FontFace>(f);
    for (float size : sizesOf(face)) {
      ImFont* font = addFace(*atlas_, fontData(face), size * scale, rangesOf(face));
      addFace(*atlas_, fallback, size * scale, fallbackRanges, true);
      faces_[f].push_back({size, font});
    }
  }
  icons_.push_back({iconSize, addFace(*atlas_, bytes(kit_font_icons, kit_font_icons_end),
                                      iconSize * scale, iconRanges)});
  atlas_->Build();
  handBackFontData(*atlas_);
}

Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;

Fonts::~Fonts() {
  // A context that shared the atlas leaves it locked when it goes.
  if (atlas_) atlas_->Locked = false;
}

FontAt Fonts::closest(const std::vector<Sized>& sized, float size) {
  const Sized* best = &sized.front();
  for (const auto& s : sized) {
    if (std::fabs(s.size - size) < std::fabs(best->size - size)) best = &s;
  }
  return {best->font, best->font->FontSize * size / best->size};
}

FontAt Fonts::get(FontFace face, float size) const {
  const auto& sized = faces_[static_cast<std::size_t>(face)];
  return closest(sized.empty() ? faces_[static_cast<std::size_t>(FontFace::regular)] : sized, size);
}

FontAt Fonts::icons(float size) const {
  return closest(icons_, size);
}

}  // namespace kit
