#pragma once

#include <imgui.h>

#include <bitset>
#include <deque>
#include <type_traits>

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
// frame of the key it modifies. Each tap costs two frames, so a key keeps at most
// maxWaitingPresses taps waiting and drops those beyond: a key pressed after any burst comes
// within a few frames. UI thread only.
class KeyQueue {
 public:
  static constexpr int maxWaitingPresses = 4;

  explicit KeyQueue(ModifierKeys modifiers) : modifiers_(modifiers) {}

  // `key` went down or up. Codes outside ImGui's key table are dropped, and so is a press
  // beyond maxWaitingPresses of its key with the release that ends it.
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
  int pressesWaiting(int key) const;
  ModifierKeys modifiers_;
  std::deque<Change> changes_;
  // Keys whose last press was dropped: their next release goes with it.
  std::bitset<std::extent_v<decltype(ImGuiIO::KeysDown)>> pressDropped_;
};

}  // namespace kit
