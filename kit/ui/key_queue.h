#pragma once

#include <imgui.h>

#include <deque>

namespace kit {

// The key codes of a screen's modifier keys, left and right; -1 for a key it lacks. ImGui's
// modifier flags follow from whether one of each pair is held.
struct ModifierKeys {
  int ctrl[2];
  int shift[2];
  int alt[2];
  int super[2];
};

// Key presses and releases in the order the window system reported them, handed to ImGui.
// ImGui reads keys once a frame, as held or not, so a key pressed and released between two
// frames would go unseen. Each frame takes the queued changes in order up to the first that
// would change a key already changed in it, or a modifier after a key went down in it: a
// quick tap shows the key down in one frame and up in the next, and a modifier is held in the
// frame of the key it modifies. UI thread only.
class KeyQueue {
 public:
  explicit KeyQueue(ModifierKeys modifiers) : modifiers_(modifiers) {}

  // `key` went down or up. Codes outside ImGui's key table are dropped.
  void add(int key, bool down);
  // Before a frame: applies the changes this frame takes to `io`'s keys, and sets its
  // modifier flags from the keys then held.
  void feed(ImGuiIO& io);
  // Whether changes wait for a later frame.
  bool waiting() const { return !changes_.empty(); }

 private:
  struct Change {
    int key;
    bool down;
  };
  bool isModifier(int key) const;
  ModifierKeys modifiers_;
  std::deque<Change> changes_;
};

}  // namespace kit
