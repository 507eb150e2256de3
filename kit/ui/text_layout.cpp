#include "kit/ui/text_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "kit/ui/utf8.h"

namespace kit {
namespace {

// Wraps one line, which holds no line feed, into `out`: its first line within `maxWidth`,
// the rest within `restWidth`.
void wrapLine(std::string_view line, float maxWidth, float restWidth,
              const std::function<float(std::string_view)>& advanceOf,
              std::vector<std::string_view>& out) {
  const std::size_t first = out.size();
  const auto limit = [&] { return out.size() == first ? maxWidth : restWidth; };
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
    if (x + advance > limit() && i > start) {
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
      if (x + advance > limit() && i > start) {  // a word wider than the line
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

// The advance of one UTF-8 character in `font`.
float advanceOf(FontAt font, std::string_view character) {
  unsigned int codepoint = static_cast<unsigned char>(character[0]);
  if (codepoint >= 0x80)
    ImTextCharFromUtf8(&codepoint, character.data(), character.data() + character.size());
  if (codepoint == '\r') return 0;
  const ImFont& face = *font.font;
  const bool indexed = codepoint < static_cast<unsigned int>(face.IndexAdvanceX.Size);
  const float advance =
      indexed ? face.IndexAdvanceX[static_cast<int>(codepoint)] : face.FallbackAdvanceX;
  return advance * (font.lineHeight / face.FontSize);
}

}  // namespace

ImVec2 measureText(FontAt font, std::string_view text) {
  return font.font->CalcTextSizeA(font.lineHeight, FLT_MAX, 0, text.data(),
                                  text.data() + text.size());
}

std::function<float(std::string_view)> advancesIn(FontAt font) {
  return [font](std::string_view character) { return advanceOf(font, character); };
}

std::vector<std::string_view> wrapWords(std::string_view text, float maxWidth,
                                        const std::function<float(std::string_view)>& advanceOf) {
  if (maxWidth <= 0) return splitLines(text);
  std::vector<std::string_view> out;
  for (const auto line : splitLines(text)) wrapLine(line, maxWidth, maxWidth, advanceOf, out);
  return out;
}

std::vector<std::string_view> wrapHanging(std::string_view line, float firstWidth, float restWidth,
                                          const std::function<float(std::string_view)>& advanceOf) {
  std::vector<std::string_view> out;
  wrapLine(line, firstWidth, restWidth, advanceOf, out);
  return out;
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

// SeparatedLine

void SeparatedLine::setText(std::string text) {
  text_ = std::move(text);
  font_ = {};
  lines_.clear();  // they point into the old text
}

void SeparatedLine::use(FontAt font) {
  if (font == font_) return;
  font_ = font;
  width_ = widestItem_ = linesWidth_ = -1;
  lines_.clear();
}

float SeparatedLine::width(FontAt font) {
  use(font);
  if (width_ < 0) width_ = measureText(font, text_).x;
  return width_;
}

float SeparatedLine::widestItem(FontAt font) {
  use(font);
  if (widestItem_ < 0) {
    // Laid out at the least width, every line is one item.
    widestItem_ = 0;
    for (const auto line : lines(font, 1e-3f))
      widestItem_ = std::max(widestItem_, measureText(font, line).x);
  }
  return widestItem_;
}

const std::vector<std::string_view>& SeparatedLine::lines(FontAt font, float maxWidth) {
  // Within half a pixel of its width it fits: sums of widths round differently.
  const float within = width(font) - maxWidth < 0.5f ? 0 : maxWidth;
  if (lines_.empty() || within != linesWidth_) {
    lines_ = wrapAtSeparators(text_, separator_, within, advancesIn(font));
    linesWidth_ = within;
  }
  return lines_;
}

std::optional<std::size_t> SeparatedLine::itemAt(FontAt font, std::size_t line, float x) const {
  if (line >= lines_.size() || x < 0) return std::nullopt;
  const std::string_view text = text_, shown = lines_[line];
  const auto offset = static_cast<std::size_t>(shown.data() - text.data());
  std::size_t item = 0;  // of the first on the line
  if (!separator_.empty()) {
    for (std::size_t at = text.find(separator_); at < offset;
         at = text.find(separator_, at + separator_.size()))
      ++item;
  }
  const float separatorWidth = measureText(font, separator_).x;
  float start = 0;
  for (std::size_t from = 0;; ++item) {
    const std::size_t end =
        separator_.empty() ? std::string_view::npos : shown.find(separator_, from);
    const float width = measureText(font, shown.substr(from, end - from)).x;
    if (x < start + width + separatorWidth / 2) return item;
    if (end == std::string_view::npos) return std::nullopt;
    start += width + separatorWidth;
    from = end + separator_.size();
  }
}

}  // namespace kit
