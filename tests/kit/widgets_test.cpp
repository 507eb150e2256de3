#include "kit/ui/widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <string>
#include <vector>

#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"

namespace {

// Every byte is 10 pixels wide, so widths are easy to reason about.
float tenPerByte(std::string_view s) {
  return 10.0f * static_cast<float>(s.size());
}

TEST(WrapWords, BreaksAtTheLastFittingSpaceOrInsideAnOverlongWord) {
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", 50, {""}},
      {"short", 50, {"short"}},
      {"one two three", 0, {"one two three"}},  // no width: no wrapping
      {"one two three", 70, {"one two", "three"}},
      {"one two three", 30, {"one", "two", "thr", "ee"}},
      {"abcdefgh", 30, {"abc", "def", "gh"}},
      {"a\nb c", 30, {"a", "b c"}},
      {"x\n", 30, {"x", ""}},
      {"µµµ", 40, {"µµ", "µ"}},  // never splits a UTF-8 sequence
      {"ab cd ef", 50, {"ab cd", "ef"}},
      {"ab cdefgh", 50, {"ab", "cdefg", "h"}},
      {" abcdef", 30, {"abc", "def"}},  // a leading space gives no empty line
      {"abc ", 30, {"abc", ""}},
  };
  for (const auto& c : cases) {
    const auto lines = kit::wrapWords(c.text, c.width, tenPerByte);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines)
        << c.text << " @" << c.width;
  }
}

TEST(WrapAtSeparators, BreaksOnlyAfterASeparatorAndKeepsItsMark) {
  struct Case {
    std::string text;
    std::string separator;
    float width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"aa, bb, cc", ", ", 100, {"aa, bb, cc"}},  // fits
      {"aa, bb, cc", ", ", 70, {"aa, bb,", "cc"}},
      {"aa, bb, cc", ", ", 50, {"aa,", "bb,", "cc"}},
      {"aa    bb    cc", "    ", 80, {"aa    bb", "cc"}},
      {"aa    bb    cc", "    ", 10, {"aa", "bb", "cc"}},  // items wider than the line
      {"aaaa, b", ", ", 30, {"aaaa,", "b"}},
      {"aa, bb", "", 30, {"aa, bb"}},   // no separator: never broken
      {"aa, bb", ", ", 0, {"aa, bb"}},  // no width: never broken
      {"", ", ", 30, {""}},
  };
  for (const auto& c : cases) {
    const auto lines = kit::wrapAtSeparators(c.text, c.separator, c.width, tenPerByte);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines)
        << c.text << " @" << c.width;
  }
}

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
