#pragma once

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"

namespace kit {

struct Rect {
  ImVec2 min{0, 0};
  ImVec2 max{0, 0};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

// Keyboard focus over the controls of one frame. Controls that take focus call take() as
// they draw, in drawing order; Tab and Shift+Tab move focus around that order when the frame
// ends. The arrows are the controls' own: they never move focus.
class FocusChain {
 public:
  // Reads this frame's keys; call after ImGui::NewFrame.
  void beginFrame();
  // Enrols `id`, drawn at `r`, in this frame's order; true while it holds focus. The control
  // the keyboard just moved focus to is scrolled into view.
  bool take(const void* id, const Rect& r);
  // Gives focus to `id`, as a click does; the pointer does not show focus.
  void give(const void* id);
  // Whether the focused control shows it: after keyboard navigation, until the next click.
  bool shown() const { return shown_; }
  // True, once, when `key` was pressed this frame and nothing used it yet.
  bool use(ImGuiKey key);
  void endFrame();

 private:
  void move(int step);
  static constexpr ImGuiKey keys_[] = {ImGuiKey_Tab,   ImGuiKey_UpArrow, ImGuiKey_DownArrow,
                                       ImGuiKey_Space, ImGuiKey_Enter,   ImGuiKey_KeyPadEnter,
                                       ImGuiKey_Escape};
  unsigned pressed_ = 0;  // bit i: keys_[i]
  std::vector<const void*> order_;
  const void* focused_ = nullptr;
  bool shown_ = false;
  bool reveal_ = false;  // the focused control still has to be scrolled into view
};

// What widgets read while they measure and draw: the theme, in pixels at the display's scale.
// Lives on the UI thread for one ImGui context.
class Ctx {
 public:
  Ctx(const Theme& theme, const Fonts& fonts, float scale)
      : theme_(theme), fonts_(fonts), scale_(scale) {}

  Rgba rgba(std::string_view name) const { return theme_.Color(name, Variant::dark); }
  ImU32 color(std::string_view name) const { return packed(rgba(name)); }
  float size(std::string_view name) const { return theme_.Size(name) * scale_; }
  float scale() const { return scale_; }
  FontAt font(TextStyle style, float units) const { return fonts_.get(theme_.Font(style), units); }
  FontAt iconFont(float units) const { return fonts_.icons(units); }
  char32_t icon(std::string_view name) const { return theme_.Icon(name).codepoint; }

  static ImU32 packed(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

 private:
  const Theme& theme_;
  const Fonts& fonts_;
  float scale_;
};

// When a frame wants the one after it: at once (an animation runs), in `in` seconds (something
// will look different then without any event, such as a tooltip about to show), or only when
// an event or a job comes.
struct NextFrame {
  bool now = false;
  std::optional<double> in;
};

// The text the widget `id`, under the pointer, would show beside it (lines split at line
// feeds); none when `id` is null.
struct TooltipOffer {
  const void* id = nullptr;
  std::string text;
};

// One frame as the widgets draw it: the look they read, the keyboard focus, and what they ask
// of the frame (a tooltip, the next frame). The surface makes one for each frame and acts on
// what was asked once the content is drawn. UI thread only.
class Frame {
 public:
  Frame(const Ctx& ctx, FocusChain& focus) : ctx_(ctx), focus_(focus) {}
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  const Ctx& ctx() const { return ctx_; }
  FocusChain& focus() { return focus_; }

  // Offers `text` for the widget `id`, under the pointer; the last offer of the frame is
  // the one shown. An empty text offers nothing.
  void offerTooltip(const void* id, std::string text) {
    if (!text.empty()) tooltip_ = {id, std::move(text)};
  }
  const TooltipOffer& tooltipOffer() const { return tooltip_; }

  // A widget drawing an animation asks for the next frame; the loop keeps drawing while any
  // frame asks and sleeps again when none does.
  void requestNextFrame() { next_.now = true; }
  // Asks for a frame in `seconds`; the loop sleeps until then unless something else wakes it.
  void requestFrameIn(double seconds) { next_.in = std::min(next_.in.value_or(seconds), seconds); }
  const NextFrame& next() const { return next_; }

 private:
  const Ctx& ctx_;
  FocusChain& focus_;
  TooltipOffer tooltip_;
  NextFrame next_;
};

// A retained widget: it lives for the whole run and draws itself through ImGui every frame.
// Everything here runs on the UI thread.
class Widget {
 public:
  virtual ~Widget() = default;

  // Natural size in pixels when the widget will get `width` (text that wraps needs it to
  // know its height); width 0 asks for the natural width.
  virtual ImVec2 measure(const Ctx& c, float width) = 0;

  // The least height it can be drawn in when `width` wide: its natural height, unless it
  // holds a scroll area that gives way when its column runs short of room.
  virtual float minimumHeight(const Ctx& c, float width) { return measure(c, width).y; }

  // The least width it can be drawn in: its natural width, unless it holds a line that
  // wraps between its items when it is given less.
  virtual float minimumWidth(const Ctx& c) { return measure(c, 0).x; }

  // The widgets it holds, in drawing order; a leaf holds none. Tests find widgets by it.
  virtual std::vector<Widget*> children() const { return {}; }

  // Draws into `r` in frame `f` and remembers it (tests and hit testing read it back).
  void place(Frame& f, Rect r) {
    placed_ = r;
    draw(f, r);
  }

  const Rect& placed() const { return placed_; }

 protected:
  virtual void draw(Frame& f, Rect r) = 0;

 private:
  Rect placed_;
};

using WidgetPtr = std::shared_ptr<Widget>;

// The widgets `owned` points to, in order: a container's children().
inline std::vector<Widget*> held(const std::vector<WidgetPtr>& owned) {
  std::vector<Widget*> widgets;
  for (const auto& widget : owned) widgets.push_back(widget.get());
  return widgets;
}

}  // namespace kit
