#include "kit/ui/tooltip.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "kit/ui/text_layout.h"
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

// Places each cell at its column's start, from 0: a column is as wide as its widest cell
// that is not the last of its line, and the next starts `gap` after it.
void alignColumns(FontAt font, std::vector<Row>& rows, float gap) {
  std::vector<float> widths;
  for (const Row& row : rows) {
    if (widths.size() + 1 < row.size()) widths.resize(row.size() - 1, 0);
    for (std::size_t k = 0; k + 1 < row.size(); ++k)
      widths[k] = std::max(widths[k], measureText(font, row[k].text).x);
  }
  for (Row& row : rows) {
    float x = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
      row[k].at.x = x;
      if (k < widths.size()) x += widths[k] + gap;
    }
  }
}

void wrapInto(FontAt font, const std::function<float(std::string_view)>& advanceOf, Row row,
              float width, float indent, std::vector<Row>& out) {
  const Cell last = row.back();
  if (last.at.x + measureText(font, last.text).x <= width) {
    out.push_back(std::move(row));
    return;
  }
  const float continuation = std::min(last.at.x, width / 2) + indent;
  const auto pieces = wrapHanging(last.text, std::max(width - last.at.x, 1.0f),
                                  std::max(width - continuation, 1.0f), advanceOf);
  row.back().text = std::string(pieces.front());
  out.push_back(std::move(row));
  for (std::size_t i = 1; i < pieces.size(); ++i)
    out.push_back({{std::string(pieces[i]), {continuation, 0}}});
}

float widestLine(FontAt font, const std::vector<Row>& rows) {
  float widest = 0;
  for (const Row& row : rows)
    widest = std::max(widest, row.back().at.x + measureText(font, row.back().text).x);
  return widest;
}

// Wraps the last cell of each line that reaches past `width` by words: what does not fit
// follows on lines of its own, `indent` in from the cell's start (or from the middle, for a
// cell that starts past it). `rowsOf` gets how many rows each line took.
std::vector<Row> wrapped(FontAt font, std::vector<Row> rows, float width, float indent,
                         std::vector<std::size_t>& rowsOf) {
  const auto advanceOf = advancesIn(font);
  std::vector<Row> out;
  for (Row& row : rows) {
    const std::size_t before = out.size();
    wrapInto(font, advanceOf, std::move(row), width, indent, out);
    rowsOf.push_back(out.size() - before);
  }
  return out;
}

// The cells of the lines of `text`, laid out in columns and wrapped to `width`, as many lines
// as `room` holds: when some are left out, the last of those shown gives way to a line saying
// how many.
std::vector<Row> fittedRows(FontAt font, std::string_view text, std::size_t room, bool copiesAll,
                            float width, float gap) {
  const std::vector<std::string_view> lines = splitLines(text);
  std::size_t kept = lines.size() <= room ? lines.size() : std::max<std::size_t>(room, 1) - 1;
  while (true) {
    std::vector<std::string_view> shown(lines.begin(),
                                        lines.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::string more = moreLine(lines.size() - kept, copiesAll);
    if (kept < lines.size()) shown.push_back(more);
    std::vector<Row> rows = cellsOf(shown);
    alignColumns(font, rows, gap);
    std::vector<std::size_t> rowsOf;
    rows = wrapped(font, std::move(rows), width, 2 * gap, rowsOf);
    if (rows.size() <= room || kept == 0) return rows;
    // Wrapped lines take more room: the lines whose rows leave one for the line saying how
    // many more, and at least one fewer than now.
    std::size_t fit = 0, used = 1;
    while (fit < kept && used + rowsOf[fit] <= room) used += rowsOf[fit++];
    kept = std::min(fit, kept - 1);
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
  const float step = font.lineHeight + spacing, gap = measureText(font, "  ").x;
  const auto room = static_cast<std::size_t>(
      std::max(std::floor((window.height() - 2 * pad + spacing) / step), 0.0f));
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  const auto sizeOf = [&](const std::vector<Row>& rows) {
    return ImVec2{widestLine(font, rows) + 2 * pad, linesHeight(c, font, rows.size()) + 2 * pad};
  };
  lines_ = fittedRows(font, text_, room, copiesAll, window.width() - 2 * pad, gap);
  ImVec2 size = sizeOf(lines_);
  Placement place = placeFor(pointer, size, window, c.scale());
  if (place.width < size.x) {
    // Beside the pointer, in the room on its side: wrapped again to that width.
    lines_ = fittedRows(font, text_, room, copiesAll, std::max(place.width - 2 * pad, 0.0f), gap);
    size = sizeOf(lines_);
    place = placeFor(pointer, size, window, c.scale());
    size.x = std::min(size.x, place.width);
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
