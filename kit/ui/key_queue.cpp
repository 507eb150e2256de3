#include "kit/ui/key_queue.h"

#include <algorithm>
#include <bitset>
#include <type_traits>

namespace kit {
namespace {

constexpr int keyCount = static_cast<int>(std::extent_v<decltype(ImGuiIO::KeysDown)>);

bool inTable(int key) {
  return key >= 0 && key < keyCount;
}

bool eitherHeld(const ImGuiIO& io, const int (&pair)[2]) {
  for (const int key : pair) {
    if (inTable(key) && io.KeysDown[key]) return true;
  }
  return false;
}

}  // namespace

void KeyQueue::add(int key, bool down) {
  if (!inTable(key)) return;
  auto dropped = pressDropped_[static_cast<std::size_t>(key)];
  if (down) {
    // Decided anew at each press: a dropped press whose release never came (the window lost
    // focus) leaves no release of a later press to drop.
    dropped = pressesWaiting(key) >= maxWaitingPresses;
    if (dropped) return;
  } else if (dropped) {
    dropped = false;
    return;
  }
  changes_.push_back({key, down});
}

int KeyQueue::pressesWaiting(int key) const {
  return static_cast<int>(std::count_if(changes_.begin(), changes_.end(),
                                        [key](const Change& c) { return c.key == key && c.down; }));
}

bool KeyQueue::isModifier(int key) const {
  for (const auto* pair :
       {&modifiers_.ctrl, &modifiers_.shift, &modifiers_.alt, &modifiers_.super}) {
    if ((*pair)[0] == key || (*pair)[1] == key) return true;
  }
  return false;
}

void KeyQueue::feed(ImGuiIO& io) {
  std::bitset<keyCount> changed;
  bool keyPressed = false;
  while (!changes_.empty()) {
    const Change next = changes_.front();
    bool& held = io.KeysDown[next.key];
    if (held != next.down) {  // a release already seen (the window lost focus) changes nothing
      const bool modifier = isModifier(next.key);
      // A modifier let go right after the key it modified (automation sends Ctrl+C so) still
      // holds in that key's frame.
      if (changed[static_cast<std::size_t>(next.key)] || (modifier && keyPressed)) break;
      changed.set(static_cast<std::size_t>(next.key));
      held = next.down;
      keyPressed = keyPressed || (next.down && !modifier);
    }
    changes_.pop_front();
  }
  io.KeyCtrl = eitherHeld(io, modifiers_.ctrl);
  io.KeyShift = eitherHeld(io, modifiers_.shift);
  io.KeyAlt = eitherHeld(io, modifiers_.alt);
  io.KeySuper = eitherHeld(io, modifiers_.super);
}

}  // namespace kit
