#include "kit/ui/tooltip.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "kit/ui/text_layout.h"
#include "kit/ui/utf8.h"
#include "kit/ui/widget_drawing.h"

namespace kit {
namespace {

using Cell = Tooltip::Cell;
using Row = std::vector<Cell>;

constexpr std::string_view ellipsis = "\u2026";

// Where the box goes, and the width it may take there.
struct Placement {
  ImVec2 at;
  float width;
};

// Below the pointer, clear of the arrow drawn under it; above when there is no room below;
// beside it when there is room neither above nor below, on the side with room for it (or
// the roomier one), so that it never covers the pointer or the text under it. Shifted
// rather than leaving the window.
Placement placeFor(ImVec2 pointer, ImVec2 size, const Rect& window, float scale) {
  const float below = 22 * scale, above = 4 * scale, right = 16 * scale, left = 4 * scale;
  const auto within = [](float at, float length, float lo, float hi) {
    return std::max(std::min(at, hi - length), lo);
  };
  const float x = within(pointer.x, size.x, window.min.x, window.max.x);
  if (pointer.y + below + size.y <= window.max.y) return {{x, pointer.y + below}, window.width()};
  if (pointer.y - above - size.y >= window.min.y)
    return {{x, pointer.y - above - size.y}, window.width()};
  const float y = within(pointer.y - size.y / 2, size.y, window.min.y, window.max.y);
  const float roomRight = std::max(window.max.x - pointer.x - right, 0.0f);
  const float roomLeft = std::max(pointer.x - left - window.min.x, 0.0f);
  if (roomRight >= size.x || roomRight >= roomLeft)
    return {{pointer.x + right, y}, std::min(size.x, roomRight)};
  const float width = std::min(size.x, roomLeft);
  return {{pointer.x - left - width, y}, width};
}

std::string moreLine(std::size_t leftOut, bool copiesAll) {
  return std::string(ellipsis) + " and " + std::to_string(leftOut) + " more" +
         (copiesAll ? " (Ctrl+C copies all)" : "");
}

// Each line's cells, split at tabs.
std::vector<Row> cellsOf(const std::vector<std::string_view>& lines) {
  std::vector<Row> rows;
  for (const auto line : lines) {
    Row& row = rows.emplace_back();
    std::size_t start = 0;
    while (true) {
      const std::size_t end = std::min(line.find('\t', start), line.size());
      row.push_back({std::string(line.substr(start, end - start)), {0, 0}});
      if (end == line.size()) break;
      start = end + 1;
    }
  }
  return rows;
}

// The cells of the lines of `text`, as many lines as `room` holds: when some are left out,
// the last of those shown gives way to a line saying how many.
std::vector<Row> fittedRows(std::string_view text, std::size_t room, bool copiesAll) {
  std::vector<std::string_view> lines = splitLines(text);
  std::string more;
  if (lines.size() > room) {
    const std::size_t kept = std::max<std::size_t>(room, 1) - 1;
    more = moreLine(lines.size() - kept, copiesAll);
    lines.resize(kept);
    lines.push_back(more);
  }
  return cellsOf(lines);
}

// Places each cell at its column's start, from 0: a column is as wide as its widest cell
// that is not the last of its line, and the next starts `gap` after it. Answers the width of
// the widest line.
float alignColumns(FontAt font, std::vector<Row>& rows, float gap) {
  std::vector<float> widths;
  for (const Row& row : rows) {
    if (widths.size() + 1 < row.size()) widths.resize(row.size() - 1, 0);
    for (std::size_t k = 0; k + 1 < row.size(); ++k)
      widths[k] = std::max(widths[k], measureText(font, row[k].text).x);
  }
  float widest = 0;
  for (Row& row : rows) {
    float x = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      row[k].at.x = x;
      if (k < widths.size()) x += widths[k] + gap;
    }
    widest = std::max(widest, row.back().at.x + measureText(font, row.back().text).x);
  }
  return widest;
}

// Shortens the last cell of each line that reaches past `width` to what fits before "…".
void elide(FontAt font, std::vector<Row>& rows, float width) {
  const auto advanceOf = advancesIn(font);
  const float ellipsisWidth = measureText(font, ellipsis).x;
  for (Row& row : rows) {
    Cell& last = row.back();
    if (last.at.x + measureText(font, last.text).x <= width) continue;
    float x = last.at.x + ellipsisWidth;
    std::size_t end = 0;
    while (end < last.text.size()) {
      const std::size_t n = utf8Length(last.text, end);
      x += advanceOf(std::string_view(last.text).substr(end, n));
      if (x > width) break;
      end += n;
    }
    last.text.resize(end);
    last.text += ellipsis;
  }
}

}  // namespace

void Tooltip::endFrame(Frame& f, const Rect& window, bool copiesAll) {
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  const double now = ImGui::GetTime();
  const TooltipOffer& offer = f.tooltipOffer();
  if (!offer.id) {
    restingOn_ = nullptr;
    shown_ = false;
    return;
  }
  text_ = offer.text;
  const bool moved = pointer.x != restingAt_.x || pointer.y != restingAt_.y;
  if (offer.id != restingOn_ || (!shown_ && moved)) {
    restingOn_ = offer.id;
    restingSince_ = now;
    restingAt_ = pointer;
    shown_ = false;
  }
  const double waited = now - restingSince_;
  if (!shown_ && waited < restSeconds) {
    f.requestFrameIn(restSeconds - waited);
    return;
  }
  // ImGui keeps a window hidden in the frame it first appears in: one more frame shows it.
  if (!shown_) f.requestFrameIn(0);
  shown_ = true;
  layOut(f.ctx(), window, copiesAll);
  draw(f.ctx(), window);
}

// Only the lines kept are measured: a text of thousands of lines costs a screenful.
void Tooltip::layOut(const Ctx& c, const Rect& window, bool copiesAll) {
  const FontAt font = textFont(c);
  const float pad = c.size("innerPadding"), spacing = c.size("lineSpacing");
  const float step = font.lineHeight + spacing;
  const auto room = static_cast<std::size_t>(
      std::max(std::floor((window.height() - 2 * pad + spacing) / step), 0.0f));
  lines_ = fittedRows(text_, room, copiesAll);
  const float widest = alignColumns(font, lines_, measureText(font, "  ").x);
  ImVec2 size{widest + 2 * pad, linesHeight(c, font, lines_.size()) + 2 * pad};
  const Placement place = placeFor(ImGui::GetIO().MousePos, size, window, c.scale());
  if (place.width < size.x) {
    elide(font, lines_, std::max(place.width - 2 * pad, 0.0f));
    size.x = place.width;
  }
  placedMin_ = place.at;
  placedMax_ = {place.at.x + size.x, place.at.y + size.y};
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    for (Cell& cell : lines_[i])
      cell.at = {placedMin_.x + pad + cell.at.x, placedMin_.y + pad + step * static_cast<float>(i)};
  }
}

void Tooltip::draw(const Ctx& c, const Rect& window) {
  // A window of its own in ImGui's tooltip layer, over every other; it takes no input.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_Tooltip;
  ImGui::SetNextWindowPos(window.min);
  ImGui::SetNextWindowSize({window.width(), window.height()});
  ImGui::Begin("##tooltip", nullptr, flags);
  const Rect box{placedMin_, placedMax_};
  drawShadow(c, box);
  ImGui::GetWindowDrawList()->AddRectFilled(box.min, box.max, c.color("overlayBackground"),
                                            c.size("inputRadius"));
  const FontAt font = textFont(c);
  const ImU32 color = c.color("foreground");
  for (const Row& row : lines_) {
    for (const Cell& cell : row) drawText(font, cell.at, color, cell.text);
  }
  ImGui::End();
}

}  // namespace kit
