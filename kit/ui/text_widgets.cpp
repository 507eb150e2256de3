#include "kit/ui/text_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kit/ui/utf8.h"
#include "kit/ui/widget_drawing.h"

namespace kit {
namespace {

// Wraps one line, which holds no line feed, into `out`.
void wrapLine(std::string_view line, float maxWidth,
              const std::function<float(std::string_view)>& advanceOf,
              std::vector<std::string_view>& out) {
  std::size_t start = 0, lastSpace = std::string_view::npos;
  float x = 0, xAfterSpace = 0;  // widths from `start`
  const auto breakAt = [&](std::size_t end, std::size_t next) {
    if (end > start) out.push_back(line.substr(start, end - start));
    start = next;
    lastSpace = std::string_view::npos;
  };
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = utf8Length(line, i);
    const float advance = advanceOf(line.substr(i, n));
    const bool space = line[i] == ' ' || line[i] == '\t';
    if (x + advance > maxWidth && i > start) {
      if (space) {  // the space that overflows still ends the line
        breakAt(i, i + n);
        x = 0;
        i += n;
        continue;
      }
      if (lastSpace != std::string_view::npos) {
        breakAt(lastSpace, lastSpace + 1);
        x -= xAfterSpace;
      }
      if (x + advance > maxWidth && i > start) {  // a word wider than the line
        breakAt(i, i);
        x = 0;
      }
    }
    x += advance;
    if (space) {
      lastSpace = i;
      xAfterSpace = x;
    }
    i += n;
  }
  out.push_back(line.substr(start));
}

}  // namespace

std::vector<std::string_view> wrapWords(std::string_view text, float maxWidth,
                                        const std::function<float(std::string_view)>& advanceOf) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (maxWidth > 0)
      wrapLine(line, maxWidth, advanceOf, out);
    else
      out.push_back(line);
    if (end == text.size()) return out;
    start = end + 1;
  }
}

std::vector<std::string_view> wrapAtSeparators(
    std::string_view text, std::string_view separator, float maxWidth,
    const std::function<float(std::string_view)>& advanceOf) {
  if (separator.empty() || maxWidth <= 0) return {text};
  const auto width = [&](std::string_view s) {
    float sum = 0;
    for (std::size_t i = 0; i < s.size(); i += utf8Length(s, i))
      sum += advanceOf(s.substr(i, utf8Length(s, i)));
    return sum;
  };
  // What a line that ends at a separator keeps of it: ", " ends it with ",".
  const std::string_view kept = separator.substr(0, separator.find_last_not_of(' ') + 1);
  const float separatorWidth = width(separator), keptWidth = width(kept);
  std::vector<std::string_view> lines;
  std::size_t lineStart = 0, itemStart = 0;
  float x = 0;  // from lineStart to itemStart
  while (true) {
    const std::size_t at = text.find(separator, itemStart);
    const std::size_t itemEnd = std::min(at, text.size());
    const float item = width(text.substr(itemStart, itemEnd - itemStart));
    const float tail = at == std::string_view::npos ? 0 : keptWidth;
    if (itemStart > lineStart && x + item + tail > maxWidth) {
      const std::size_t lineEnd = itemStart - separator.size() + kept.size();
      lines.push_back(text.substr(lineStart, lineEnd - lineStart));
      lineStart = itemStart;
      x = 0;
    }
    if (at == std::string_view::npos) break;
    x += item + separatorWidth;
    itemStart = at + separator.size();
  }
  lines.push_back(text.substr(lineStart));
  return lines;
}

// Label

namespace {

// Layouts kept per label: at the natural width, the column's width and, in a scroll area, the
// width left beside its bar.
constexpr std::size_t keptLayouts = 3;

// The advance of one UTF-8 character, as ImGui measures it.
float advanceOf(const ImFont& font, float scale, std::string_view character) {
  unsigned int codepoint = static_cast<unsigned char>(character[0]);
  if (codepoint >= 0x80)
    ImTextCharFromUtf8(&codepoint, character.data(), character.data() + character.size());
  if (codepoint == '\r') return 0;
  const bool indexed = codepoint < static_cast<unsigned int>(font.IndexAdvanceX.Size);
  return (indexed ? font.IndexAdvanceX[static_cast<int>(codepoint)] : font.FallbackAdvanceX) *
         scale;
}

// The same with a label's inset.
float labelHeight(const Ctx& c, FontAt font, std::size_t lines) {
  return linesHeight(c, font, lines) + 2 * c.size("innerPadding");
}

float advanceIn(FontAt font, std::string_view character) {
  return advanceOf(*font.font, font.lineHeight / font.font->FontSize, character);
}

bool sameFont(FontAt a, FontAt b) {
  return a.font == b.font && a.lineHeight == b.lineHeight;
}

}  // namespace

// SeparatedLine

void SeparatedLine::setText(std::string text) {
  text_ = std::move(text);
  font_ = {};
  lines_.clear();  // they point into the old text
}

void SeparatedLine::use(FontAt font) {
  if (sameFont(font, font_)) return;
  font_ = font;
  width_ = widestItem_ = linesWidth_ = -1;
  lines_.clear();
}

float SeparatedLine::width(FontAt font) {
  use(font);
  if (width_ < 0) width_ = Ctx::measureText(font, text_).x;
  return width_;
}

float SeparatedLine::widestItem(FontAt font) {
  use(font);
  if (widestItem_ < 0) {
    // Laid out at the least width, every line is one item.
    widestItem_ = 0;
    for (const auto line : lines(font, 1e-3f))
      widestItem_ = std::max(widestItem_, Ctx::measureText(font, line).x);
  }
  return widestItem_;
}

const std::vector<std::string_view>& SeparatedLine::lines(FontAt font, float maxWidth) {
  // Within half a pixel of its width it fits: sums of widths round differently.
  const float within = width(font) - maxWidth < 0.5f ? 0 : maxWidth;
  if (lines_.empty() || within != linesWidth_) {
    lines_ = wrapAtSeparators(text_, separator_, within,
                              [&](std::string_view ch) { return advanceIn(font, ch); });
    linesWidth_ = within;
  }
  return lines_;
}

// Text

ImVec2 Text::measure(const Ctx& c, float width) {
  const FontAt font = c.font(style_, size_);
  const std::size_t lines = width > 0 ? line_.lines(font, width).size() : 1;
  return {line_.width(font), linesHeight(c, font, lines)};
}

float Text::minimumWidth(const Ctx& c) {
  return line_.widestItem(c.font(style_, size_));
}

void Text::draw(const Ctx& c, Rect r) {
  const FontAt font = c.font(style_, size_);
  drawLines(c, font, r.min, Ctx::packed(color_), line_.lines(font, r.width()));
  if (tooltip_ && pointerOnText(c, r)) c.tooltip().offer(this, tooltip_());
}

// On the text itself, not the room beside it, and not on a scroll bar or popup over it.
bool Text::pointerOnText(const Ctx& c, Rect r) {
  const ImVec2 size = measure(c, r.width());
  const ImVec2 end{std::min(r.min.x + size.x, r.max.x), std::min(r.min.y + size.y, r.max.y)};
  return ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() &&
         ImGui::IsMouseHoveringRect(r.min, end);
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
    return sameFont(l.font, font) && l.maxWidth == maxWidth;
  });
  if (cached != layouts_.end()) {
    std::rotate(cached, cached + 1, layouts_.end());
    return layouts_.back();
  }
  if (layouts_.size() == keptLayouts) layouts_.erase(layouts_.begin());
  Layout& l = layouts_.emplace_back(Layout{
      font, maxWidth,
      wrapWords(text_, maxWidth, [&](std::string_view ch) { return advanceIn(font, ch); }), 0});
  if (wrapping_ == Wrapping::off) {
    for (const auto line : l.lines) l.widest = std::max(l.widest, Ctx::measureText(font, line).x);
  }
  return l;
}

ImVec2 Label::measure(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, width);
  return {l.widest + 2 * pad, labelHeight(c, l.font, l.lines.size())};
}

void Label::draw(const Ctx& c, Rect r) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, r.width());
  // Given more height than it needs (beside a taller control), it centres its lines.
  const float natural = labelHeight(c, l.font, l.lines.size());
  const float top = r.min.y + pad + std::max(r.height() - natural, 0.0f) / 2;
  drawLines(c, l.font, {r.min.x + pad, top}, c.color("foreground"), l.lines);
}

}  // namespace kit
