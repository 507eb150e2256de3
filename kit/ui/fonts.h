#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "kit/ui/theme.h"

struct ImFont;
struct ImFontAtlas;

namespace kit {

// A face at one size: `lineHeight` pixels is the size to draw and measure it with, which
// makes its em the size asked for.
struct FontAt {
  ImFont* font = nullptr;
  float lineHeight = 0;
  friend bool operator==(const FontAt&, const FontAt&) = default;
};

// The embedded faces rasterised into an ImGui font atlas of their own, at the sizes the
// widgets draw. Building touches no ImGui context, so it may run on another thread while
// no context exists; an ImGui context then shares the atlas.
class Fonts {
 public:
  // Rasterises every face at its sizes, `scale` pixels per unit.
  explicit Fonts(float scale);
  Fonts(Fonts&&) noexcept;
  Fonts& operator=(Fonts&&) noexcept;
  ~Fonts();

  ImFontAtlas& atlas() const { return *atlas_; }
  float scale() const { return scale_; }

  // The face whose em is `size` units, scaled from the closest size it was rasterised at.
  FontAt get(FontFace face, float size) const;
  FontAt icons(float size) const;

 private:
  struct Sized {
    float size;
    ImFont* font;
  };
  static FontAt closest(const std::vector<Sized>& sized, float size);
  std::unique_ptr<ImFontAtlas> atlas_;
  float scale_;
  std::array<std::vector<Sized>, 5> faces_;  // indexed by FontFace
  std::vector<Sized> icons_;
};

// The embedded font file of `face`.
std::span<const unsigned char> fontData(FontFace face);

// Every embedded font file: read only while an atlas is built.
std::vector<std::span<const unsigned char>> embeddedFontFiles();

}  // namespace kit
