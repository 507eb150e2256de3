#pragma once

#include <array>
#include <vector>

#include "kit/theme.h"

struct ImFont;
struct ImFontAtlas;

namespace kit {

// The embedded faces rasterised into an ImGui font atlas at the sizes widgets draw.
// Built once per ImGui context, on the UI thread.
class Fonts {
 public:
  // Adds every face at every size, times `scale` pixels per unit, to `atlas`.
  void addTo(ImFontAtlas& atlas, float scale);

  // The face rasterised at the size closest to `size` units.
  ImFont* get(FontFace face, float size) const;

  ImFont* icons() const { return icons_; }

 private:
  struct Sized {
    float size;
    ImFont* font;
  };
  std::array<std::vector<Sized>, 6> faces_;  // indexed by FontFace
  ImFont* icons_ = nullptr;
};

}  // namespace kit
