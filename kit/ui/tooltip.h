#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "kit/ui/widget.h"

namespace kit {

// Text beside the pointer once it has rested on a widget for a moment; at most one at a
// time. Widgets offer theirs to the frame while they draw under the pointer (Frame::
// offerTooltip); the surface draws it last, over everything, in the theme's
// "overlayBackground", "foreground" and "shadow", never over the pointer and never outside
// the window.
//
// Lines are split at line feeds; a tab within a line starts its next column, and every
// column but a line's last is as wide as its widest cell, so that columns line up. A line
// wider than the box may be wraps its last cell by words, the rest indented on lines of its
// own; it is never cut. Lines that do not fit in the window's height give way to a last line
// that says how many are left out. UI thread only.
class Tooltip {
 public:
  static constexpr double restSeconds = 0.5;

  // Shows what `f` was offered once the pointer has rested on its widget for restSeconds,
  // within `window`; until then asks `f` for a frame when it is due. `copiesAll`: Ctrl+C
  // copies everything the window shows, which the line about left-out lines then says.
  // Call once the frame's content is drawn, outside any ImGui window.
  void endFrame(Frame& f, const Rect& window, bool copiesAll);

  // One piece of a line as drawn: its text and where it starts.
  struct Cell {
    std::string text;
    ImVec2 at;
  };

  // What was offered and is shown, or empty; where, and its cells line by line as drawn
  // (tests read them back).
  const std::string& shownText() const { return shown_ ? text_ : empty_; }
  ImVec2 shownMin() const { return placedMin_; }
  ImVec2 shownMax() const { return placedMax_; }
  const std::vector<std::vector<Cell>>& shownLines() const { return shown_ ? lines_ : noLines_; }

 private:
  void layOut(const Ctx& c, const Rect& window, bool copiesAll);
  void draw(const Ctx& c, const Rect& window);
  std::string text_;
  const void* restingOn_ = nullptr;
  double restingSince_ = 0;
  ImVec2 restingAt_{0, 0};
  bool shown_ = false;
  ImVec2 placedMin_{0, 0}, placedMax_{0, 0};
  std::vector<std::vector<Cell>> lines_;  // at the box's corner
  const std::string empty_;
  const std::vector<std::vector<Cell>> noLines_{};
};

}  // namespace kit
