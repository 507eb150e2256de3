#pragma once

#include <imgui.h>

#include <string>

namespace kit {

class Ctx;
struct Rect;

// Text beside the pointer once it has rested on a widget for a moment; at most one at a
// time. Widgets offer theirs while they draw under the pointer; the surface draws it last,
// over everything, in the theme's "overlayBackground", "foreground" and "shadow", never over
// the pointer and never outside the window. UI thread only.
class Tooltip {
 public:
  static constexpr double restSeconds = 0.5;

  // Forgets last frame's offer; call after ImGui::NewFrame.
  void beginFrame();
  // The widget `id`, under the pointer, would show `text` (lines split at line feeds).
  void offer(const void* id, std::string text);
  // Shows the offer once the pointer has rested on its widget for restSeconds, within
  // `window`; until then asks `c` for a frame when it is due. Call outside any ImGui window.
  void endFrame(const Ctx& c, const Rect& window);

  // What is shown, or empty; where (tests read it back).
  const std::string& shownText() const { return shown_ ? text_ : empty_; }
  ImVec2 shownMin() const { return placedMin_; }
  ImVec2 shownMax() const { return placedMax_; }

 private:
  void draw(const Ctx& c, const Rect& window);
  const void* offeredBy_ = nullptr;
  std::string text_;
  const void* restingOn_ = nullptr;
  double restingSince_ = 0;
  ImVec2 restingAt_{0, 0};
  bool shown_ = false;
  ImVec2 placedMin_{0, 0}, placedMax_{0, 0};
  const std::string empty_;
};

}  // namespace kit
