#include "kit/text_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kit/widget_drawing.h"

namespace kit {
namespace {

std::size_t utf8Length(std::string_view s, std::size_t at) {
  std::size_t n = 1;
  while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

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

// Text

ImVec2 Text::measure(const Ctx& c, float) {
  return Ctx::measureText(c.font(style_, size_), text_);
}

void Text::draw(const Ctx& c, Rect r) {
  drawText(c.font(style_, size_), r.min, Ctx::packed(color_), text_);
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

// Height of `lines` lines of `font` set apart by "lineSpacing", with the label's inset.
float labelHeight(const Ctx& c, FontAt font, std::size_t lines) {
  const auto n = static_cast<float>(lines);
  return n * font.lineHeight + (n - 1) * c.size("lineSpacing") + 2 * c.size("innerPadding");
}

}  // namespace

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
    return l.font.font == font.font && l.font.lineHeight == font.lineHeight &&
           l.maxWidth == maxWidth;
  });
  if (cached != layouts_.end()) {
    std::rotate(cached, cached + 1, layouts_.end());
    return layouts_.back();
  }
  if (layouts_.size() == keptLayouts) layouts_.erase(layouts_.begin());
  const float scale = font.lineHeight / font.font->FontSize;
  Layout& l = layouts_.emplace_back(
      Layout{font, maxWidth,
             wrapWords(text_, maxWidth,
                       [&](std::string_view ch) { return advanceOf(*font.font, scale, ch); }),
             0});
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
  const float step = l.font.lineHeight + c.size("lineSpacing");
  const auto [first, last] = visibleLines(top, step, l.lines.size());
  for (std::size_t i = first; i < last; ++i) {
    drawText(l.font, {r.min.x + pad, top + step * static_cast<float>(i)}, c.color("foreground"),
             l.lines[i]);
  }
}

}  // namespace kit
