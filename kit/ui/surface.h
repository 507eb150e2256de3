#pragma once

#include <imgui.h>

#include <array>
#include <cfloat>

#include "kit/ui/fonts.h"
#include "kit/ui/scroll_bar.h"
#include "kit/ui/tooltip.h"
#include "kit/ui/widget.h"
#include "kit/ui/window.h"

namespace kit {

// One ImGui context that lays out and draws a window's content. It writes no files (no
// imgui.ini, no log). UI thread only; made current while it draws.
class Surface {
 public:
  // Draws with `fonts`, whose atlas the context shares.
  Surface(const Theme& theme, Fonts fonts);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  ImGuiContext* context() const { return context_; }
  ImGuiIO& io() const;
  const Ctx& ctx() const { return ctx_; }
  using ShortcutCodes = std::array<int, static_cast<std::size_t>(ShortcutKey::count)>;
  // The screen's key code for `key`; a shortcut on a key without one never runs.
  void mapShortcutKey(ShortcutKey key, int code) {
    shortcutCodes_[static_cast<std::size_t>(key)] = code;
  }

  // The smallest pixel size that shows the whole content when the window is `width` wide,
  // but no more than `ceiling` (the screen's room): content beyond it is clipped at the
  // window's edge or scrolls.
  ImVec2 minimumSize(const Window& window, float width, ImVec2 ceiling) const;

  // A window's size limits and size for its content, in whole pixels: `minimum` is the
  // minimum size at the window's current width, no more than `room`; `size` is the current
  // size grown to that minimum and kept within `largest`.
  struct Fit {
    ImVec2 minimum;
    ImVec2 size;
  };
  Fit fit(const Window& window, ImVec2 current, ImVec2 room,
          ImVec2 largest = {FLT_MAX, FLT_MAX}) const;

  // Builds one frame of `window` at `pixels` (display size); the draw data is then ready.
  // Content that cannot be drawn in that size scrolls. Answers when the frame wants the next.
  NextFrame frame(const Window& window, ImVec2 pixels, float deltaSeconds);

  // The window's scroll bars, by axis; empty while the content fits.
  const ScrollBar& bar(ScrollBar::Axis axis) const {
    return axis == ScrollBar::Axis::vertical ? vertical_ : horizontal_;
  }
  const Tooltip& tooltip() const { return tooltip_; }

 private:
  void applyStyle(const Theme& theme);
  ImVec2 layoutSize(const Window& window, ImVec2 pixels) const;
  Fonts fonts_;
  ImGuiContext* context_;
  Ctx ctx_;
  // What outlives a frame: the focused control, the pointer's rest under a tooltip.
  FocusChain focus_;
  Tooltip tooltip_;
  ShortcutCodes shortcutCodes_;
  ScrollBar horizontal_{ScrollBar::Axis::horizontal};
  ScrollBar vertical_{ScrollBar::Axis::vertical};
};

}  // namespace kit
