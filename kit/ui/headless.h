#pragma once

#include <imgui.h>

#include <cfloat>

#include "kit/ui/application.h"
#include "kit/ui/key_queue.h"
#include "kit/ui/surface.h"

namespace kit {

// Modifier keys held during a key press.
struct ModifiersHeld {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// Drives an application's window without a display or GL: an ImGui context whose frames are
// built but never rasterised. For tests of the real window content. UI thread only.
class HeadlessScreen {
 public:
  explicit HeadlessScreen(Application& app, float scale = 1);

  // Runs the jobs posted so far, then builds one frame at the window's current size, growing
  // it first when the content does not fit. The frame takes the key changes queued for it.
  void frame();

  // A press and release at `p`, as a user's click.
  void click(ImVec2 p);
  // The pointer moved to `p`, no button pressed.
  void point(ImVec2 p);
  // A press and release of a key, with the modifiers `held`, then the frames that take it and
  // one more.
  void press(ImGuiKey key, ModifiersHeld held = {});
  void press(ShortcutKey key, ModifiersHeld held = {});
  // The same press and release only queued, as the window system reports a tap while a frame
  // is drawn: taps queued one after another all arrive before the next frame.
  void tap(ImGuiKey key, ModifiersHeld held = {});
  void tap(ShortcutKey key, ModifiersHeld held = {});
  // Frames until every queued key change has been taken, and one more.
  void settle();
  // A frame `seconds` after the last one, the pointer at rest.
  void pass(float seconds);
  // The mouse wheel turned at `p` by `notches`: positive y towards the user (down), positive x
  // to the right.
  void wheel(ImVec2 p, ImVec2 notches);

  ImVec2 size() const { return size_; }
  void resize(ImVec2 pixels) { size_ = pixels; }
  // The screen's room, which the window never grows beyond; unbounded unless set.
  void setWorkArea(ImVec2 pixels) { workArea_ = pixels; }
  ImVec2 minimumSize() const { return surface_.minimumSize(*app_.window(), size_.x, workArea_); }
  const Ctx& ctx() const { return surface_.ctx(); }
  const Tooltip& tooltip() const { return surface_.tooltip(); }

 private:
  Application& app_;
  Surface surface_;
  ImVec2 size_;
  ImVec2 workArea_{FLT_MAX, FLT_MAX};
  KeyQueue keys_;
};

}  // namespace kit
