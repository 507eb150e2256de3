#pragma once

#include "kit/ui/theme.h"

namespace dnslens {

// The program's own dark look: eight colours of its own, everything else from the built-in
// theme's dark variant, whatever variant the toolkit asks for.
class corvaneTheme final : public kit::Theme {
 public:
  kit::Rgba Color(std::string_view name, kit::Variant variant) const override;
  kit::FontFace Font(kit::TextStyle style) const override;
  kit::IconGlyph Icon(std::string_view name) const override;
  float Size(std::string_view name) const override;
};

}  // namespace dnslens
