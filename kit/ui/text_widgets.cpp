#include "kit/ui/text_widgets.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/widget_drawing.h"

namespace kit {
namespace {

// Layouts kept per label: at the natural width, the column's width and, in a scroll area, the
// width left beside its bar.
constexpr std::size_t keptLayouts = 3;

// Height of `lines` lines with a label's inset.
float labelHeight(const Ctx& c, FontAt font, std::size_t lines) {
  return linesHeight(c, font, lines) + 2 * c.size("innerPadding");
}

// The pointer rests on `text` within `r`, and no scroll bar or popup lies over it.
bool pointerWithin(Rect text, Rect r) {
  const ImVec2 end{std::min(text.max.x, r.max.x), std::min(text.max.y, r.max.y)};
  return ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() &&
         ImGui::IsMouseHoveringRect(text.min, end);
}

}  // namespace

// Text

ImVec2 Text::measure(const Ctx& c, float width) {
  const FontAt font = c.font(style_, size_);
  const std::size_t lines = width > 0 ? line_.lines(font, width).size() : 1;
  return {line_.width(font), linesHeight(c, font, lines)};
}

float Text::minimumWidth(const Ctx& c) {
  return line_.widestItem(c.font(style_, size_));
}

void Text::bind(BoundString& text) {
  text.listen([this](const std::string& value) { setText(value); });
}

void Text::bindColor(Bound<Rgba>& color) {
  color.listen([this](const Rgba& value) { setColor(value); });
}

void Text::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  const FontAt font = c.font(style_, size_);
  drawLines(c, font, r.min, Ctx::packed(color_), line_.lines(font, r.width()));
  if (tooltip_ && pointerOnText(c, r)) f.offerTooltip(this, tooltip_(itemUnderPointer(c, r)));
}

std::optional<std::size_t> Text::itemUnderPointer(const Ctx& c, Rect r) const {
  const FontAt font = c.font(style_, size_);
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  const float line = std::floor((pointer.y - r.min.y) / (font.lineHeight + c.size("lineSpacing")));
  if (line < 0) return std::nullopt;
  return line_.itemAt(font, static_cast<std::size_t>(line), pointer.x - r.min.x);
}

// On the text itself, not the room beside it, and not on a scroll bar or popup over it.
bool Text::pointerOnText(const Ctx& c, Rect r) {
  const ImVec2 size = measure(c, r.width());
  return pointerWithin({r.min, {r.min.x + size.x, r.min.y + size.y}}, r);
}

void Label::setText(std::string text) {
  text_ = std::move(text);
  layouts_.clear();  // they point into the old text
}

void Label::bind(BoundString& item) {
  item.listen([this](const std::string& value) { setText(value); });
}

const Label::Layout& Label::layout(const Ctx& c, float width) {
  const FontAt font = textFont(c, style_);
  const float maxWidth = wrapping_ == Wrapping::words && width > 0
                             ? std::max(width - 2 * c.size("innerPadding"), 1.0f)
                             : 0;
  const auto cached = std::find_if(layouts_.begin(), layouts_.end(), [&](const Layout& l) {
    return l.font == font && l.maxWidth == maxWidth;
  });
  if (cached != layouts_.end()) {
    std::rotate(cached, cached + 1, layouts_.end());
    return layouts_.back();
  }
  if (layouts_.size() == keptLayouts) layouts_.erase(layouts_.begin());
  Layout& l = layouts_.emplace_back(
      Layout{font, maxWidth, wrapWords(text_, maxWidth, advancesIn(font)), 0});
  if (wrapping_ == Wrapping::off) {
    for (const auto line : l.lines) l.widest = std::max(l.widest, measureText(font, line).x);
  }
  return l;
}

ImVec2 Label::measure(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, width);
  return {l.widest + 2 * pad, labelHeight(c, l.font, l.lines.size())};
}

void Label::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, r.width());
  // Given more height than it needs (beside a taller control), it centres its lines.
  const float natural = labelHeight(c, l.font, l.lines.size());
  const float top = r.min.y + pad + std::max(r.height() - natural, 0.0f) / 2;
  drawLines(c, l.font, {r.min.x + pad, top}, c.color("foreground"), l.lines);
  if (tooltip_ && pointerWithin({r.min, {r.max.x, top - pad + natural}}, r))
    f.offerTooltip(this, tooltip_());
}

}  // namespace kit
