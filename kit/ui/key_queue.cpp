#include "kit/ui/key_queue.h"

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
  if (inTable(key)) changes_.push_back({key, down});
}

void KeyQueue::feed(ImGuiIO& io) {
  std::bitset<keyCount> changed;
  while (!changes_.empty()) {
    const Change next = changes_.front();
    bool& held = io.KeysDown[next.key];
    if (held != next.down) {  // a release already seen (the window lost focus) changes nothing
      if (changed[static_cast<std::size_t>(next.key)]) break;
      changed.set(static_cast<std::size_t>(next.key));
      held = next.down;
    }
    changes_.pop_front();
  }
  io.KeyCtrl = eitherHeld(io, modifiers_.ctrl);
  io.KeyShift = eitherHeld(io, modifiers_.shift);
  io.KeyAlt = eitherHeld(io, modifiers_.alt);
  io.KeySuper = eitherHeld(io, modifiers_.super);
}

}  // namespace kit
