#include "kit/ui/widget_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "kit/ui/utf8.h"

namespace kit {
namespace {

// Indices [first, last) of the lines, `step` apart from `top`, that reach into the current
// clip rectangle.
std::pair<std::size_t, std::size_t> visibleLines(float top, float step, std::size_t count) {
  auto* list = ImGui::GetWindowDrawList();
  const auto index = [&](float y) {
    const double i = std::floor((static_cast<double>(y) - top) / step);
    return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(count)));
  };
  return {index(list->GetClipRectMin().y), std::min(index(list->GetClipRectMax().y) + 1, count)};
}

}  // namespace

Rect snapped(Rect r) {
  return {{std::round(r.min.x), std::round(r.min.y)}, {std::round(r.max.x), std::round(r.max.y)}};
}

float separatorThickness(const Ctx& c) {
  return std::max(1.0f, std::round(c.size("separator")));
}

void drawSeparator(const Ctx& c, float left, float right, float top) {
  const float y = std::round(top);
  ImGui::GetWindowDrawList()->AddRectFilled(
      {std::round(left), y}, {std::round(right), y + separatorThickness(c)}, c.color("separator"));
}

FontAt textFont(const Ctx& c, TextStyle style) {
  return c.font(style, c.size("text") / c.scale());
}

void drawText(FontAt font, ImVec2 pos, ImU32 color, std::string_view text) {
  auto* list = ImGui::GetWindowDrawList();
  // With the glyph across the edge.
  const float room = list->GetClipRectMax().x - pos.x + font.lineHeight;
  if (room <= 0) return;
  const char* end = text.data() + text.size();
  font.font->CalcTextSizeA(font.lineHeight, room, 0, text.data(), end, &end);
  list->AddText(font.font, font.lineHeight, pos, color, text.data(), end);
}

// Height of `lines` lines of `font` set apart by "lineSpacing".
float linesHeight(const Ctx& c, FontAt font, std::size_t lines) {
  const auto n = static_cast<float>(lines);
  return n * font.lineHeight + (n - 1) * c.size("lineSpacing");
}

// Draws `lines` from `pos` down, "lineSpacing" apart; only those that reach into the clip
// rectangle.
void drawLines(const Ctx& c, FontAt font, ImVec2 pos, ImU32 color,
               const std::vector<std::string_view>& lines) {
  const float step = font.lineHeight + c.size("lineSpacing");
  const auto [first, last] = visibleLines(pos.y, step, lines.size());
  for (std::size_t i = first; i < last; ++i)
    drawText(font, {pos.x, pos.y + step * static_cast<float>(i)}, color, lines[i]);
}

void drawIcon(const Ctx& c, std::string_view name, ImVec2 centre, ImU32 color) {
  const FontAt font = c.iconFont(c.size("iconInline") / c.scale());
  const char32_t codepoint = c.icon(name);
  const ImFontGlyph* glyph = font.font->FindGlyph(static_cast<ImWchar>(codepoint));
  if (!glyph) return;
  const float k = font.lineHeight / font.font->FontSize;
  const ImVec2 pos{centre.x - (glyph->X0 + glyph->X1) / 2 * k,
                   centre.y - (glyph->Y0 + glyph->Y1) / 2 * k};
  drawText(font, pos, color, utf8(codepoint));
}

void drawShadow(const Ctx& c, Rect r) {
  auto* list = ImGui::GetWindowDrawList();
  const Rgba shadow = c.rgba("shadow");
  const Rect edge = snapped(r);
  // A scale unit in whole pixels: one-pixel outlines on whole pixels stay crisp.
  const float unit = std::max(1.0f, std::round(c.scale()));
  constexpr int layers = 3;
  for (int i = layers; i >= 1; --i) {
    const auto alpha = static_cast<std::uint8_t>(shadow.a / (i + 1));
    const float grow = static_cast<float>(i) * unit;
    list->AddRect({edge.min.x - grow, edge.min.y - grow + unit},
                  {edge.max.x + grow, edge.max.y + grow + unit},
                  IM_COL32(shadow.r, shadow.g, shadow.b, alpha), c.size("inputRadius"));
  }
}

}  // namespace kit
