#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <string>
#include <vector>

#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"

namespace {

TEST(BuiltinTheme, AnswersItsDarkAndLightPalettesAndFallsBackToTransparent) {
  const kit::Theme& theme = kit::builtinTheme();
  EXPECT_EQ(theme.Color("disabledButton", kit::Variant::dark), kit::rgb(0x28292E));
  EXPECT_EQ(theme.Color("disabledButton", kit::Variant::light), kit::rgb(0xF5F5F5));
  EXPECT_EQ(theme.Color("selection", kit::Variant::dark), kit::rgb(0x006CFF, 0x40));
  EXPECT_EQ(theme.Color("Primary", kit::Variant::dark), kit::Rgba{});
  EXPECT_EQ(theme.Size("padding"), 4);
  EXPECT_EQ(theme.Size("nonsense"), 0);
  EXPECT_NE(theme.Icon("viewRefresh").codepoint, 0u);
  EXPECT_EQ(theme.Font({.bold = true, .monospace = true}), kit::FontFace::monospace);
  EXPECT_EQ(theme.Font({.bold = true, .italic = true}), kit::FontFace::boldItalic);
}

// A text size is the face's em: the advance of a glyph, read from the font file's own
// tables, comes out at size × scale pixels per em.
TEST(Fonts, EachFaceIsLoadedWithItsEmAtTheSizeTimesTheScale) {
  struct Case {
    kit::FontFace face;
    float size;
  };
  const std::vector<Case> cases = {{kit::FontFace::regular, 12},
                                   {kit::FontFace::regular, 14},
                                   {kit::FontFace::bold, 18},
                                   {kit::FontFace::bold, 24},
                                   {kit::FontFace::monospace, 30}};
  for (const float scale : {1.0f, 1.5f}) {
    const kit::Fonts fonts(scale);
    for (const auto& c : cases) {
      const auto data = kit::fontData(c.face);
      stbtt_fontinfo info;
      ASSERT_TRUE(stbtt_InitFont(&info, data.data(), 0));
      int advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&info, 'M', &advance, &bearing);
      const float expected =
          static_cast<float>(advance) * stbtt_ScaleForMappingEmToPixels(&info, c.size * scale);

      const kit::FontAt font = fonts.get(c.face, c.size);
      const ImFontGlyph* glyph = font.font->FindGlyph('M');
      ASSERT_NE(glyph, nullptr);
      const float drawn = glyph->AdvanceX * font.lineHeight / font.font->FontSize;
      EXPECT_NEAR(drawn, expected, 0.01f)
          << static_cast<int>(c.face) << " " << c.size << " x" << scale;
    }
  }
}

}  // namespace
