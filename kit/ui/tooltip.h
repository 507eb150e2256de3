#pragma once

#include <imgui.h>

#include <string>

#include "kit/ui/widget.h"

namespace kit {

// Text beside the pointer once it has rested on a widget for a moment; at most one at a
// time. Widgets offer theirs to the frame while they draw under the pointer (Frame::
// offerTooltip); the surface draws it last, over everything, in the theme's
// "overlayBackground", "foreground" and "shadow", never over the pointer and never outside
// the window. UI thread only.
class Tooltip {
 public:
  static constexpr double restSeconds = 0.5;

  // Shows what `f` was offered once the pointer has rested on its widget for restSeconds,
  // within `window`; until then asks `f` for a frame when it is due. Call once the frame's
  // content is drawn, outside any ImGui window.
  void endFrame(Frame& f, const Rect& window);

  // What is shown, or empty; where (tests read it back).
  const std::string& shownText() const { return shown_ ? text_ : empty_; }
  ImVec2 shownMin() const { return placedMin_; }
  ImVec2 shownMax() const { return placedMax_; }

 private:
  void draw(const Ctx& c, const Rect& window);
  std::string text_;
  const void* restingOn_ = nullptr;
  double restingSince_ = 0;
  ImVec2 restingAt_{0, 0};
  bool shown_ = false;
  ImVec2 placedMin_{0, 0}, placedMax_{0, 0};
  const std::string empty_;
};

}  // namespace kit
