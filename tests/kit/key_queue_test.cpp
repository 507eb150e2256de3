#include "kit/ui/key_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// GLFW's key codes, as the real screen reports them.
constexpr int keyC = 67, keyR = 82, keyDown = 264, keyUp = 265;
constexpr int leftShift = 340, leftCtrl = 341, rightCtrl = 345;
constexpr kit::ModifierKeys modifiers{
    {leftCtrl, rightCtrl}, {leftShift, 344}, {342, 346}, {343, 347}};

struct KeyEvent {
  int atMs;
  int key;
  bool down;
};

// A press and release at `atMs`, with Ctrl around it when `ctrl`.
std::vector<KeyEvent> tap(int atMs, int key, bool ctrl = false) {
  if (!ctrl) return {{atMs, key, true}, {atMs, key, false}};
  return {{atMs, leftCtrl, true}, {atMs, key, true}, {atMs, key, false}, {atMs, leftCtrl, false}};
}

std::vector<KeyEvent> taps(int count, int everyMs, int key, bool ctrl = false) {
  std::vector<KeyEvent> all;
  for (int i = 0; i < count; ++i) {
    const auto one = tap(1 + i * everyMs, key, ctrl);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

// What ImGui sees in one frame: the modifier flags and the other keys held.
std::string seen(const ImGuiIO& io) {
  std::string held;
  const auto add = [&](bool on, const char* name) {
    if (on) held += held.empty() ? name : std::string(" ") + name;
  };
  add(io.KeyCtrl, "ctrl");
  add(io.KeyShift, "shift");
  add(io.KeysDown[keyC], "C");
  add(io.KeysDown[keyR], "R");
  add(io.KeysDown[keyDown], "Down");
  add(io.KeysDown[keyUp], "Up");
  return held.empty() ? "-" : held;
}

// The events reach the queue as they happen; a frame is drawn every 16 ms, and frames go on
// while changes wait.
std::vector<std::string> framesSeen(const std::vector<KeyEvent>& events) {
  kit::KeyQueue queue(modifiers);
  ImGuiIO io;
  std::vector<std::string> frames;
  std::size_t next = 0;
  for (int now = 16; next < events.size() || queue.waiting(); now += 16) {
    for (; next < events.size() && events[next].atMs <= now; ++next)
      queue.add(events[next].key, events[next].down);
    queue.feed(io);
    frames.push_back(seen(io));
  }
  return frames;
}

TEST(KeyQueue, EveryChangeBetweenTwoFramesIsSeenInItsOrder) {
  using Frames = std::vector<std::string>;
  const Frames fourDowns = {"Down", "-", "Down", "-", "Down", "-", "Down", "-"};
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    Frames expected;
  };
  const Case cases[] = {
      {"four Down taps 0 ms apart", taps(4, 0, keyDown), fourDowns},
      {"four Down taps 12 ms apart", taps(4, 12, keyDown), fourDowns},
      {"Ctrl+C three times, 0 ms apart",
       taps(3, 0, keyC, true),
       {"ctrl C", "-", "ctrl C", "-", "ctrl C", "-"}},
      {"Ctrl+C three times, 12 ms apart",
       taps(3, 12, keyC, true),
       {"ctrl C", "-", "ctrl C", "-", "ctrl C", "-"}},
      {"Ctrl let go before the key it modified",
       {{1, leftCtrl, true}, {1, keyR, true}, {1, leftCtrl, false}, {1, keyR, false}},
       {"ctrl R", "-"}},
      {"Ctrl held since an earlier frame, let go before the key it modified, as xdotool does",
       {{1, leftCtrl, true}, {20, keyC, true}, {20, leftCtrl, false}, {20, keyC, false}},
       {"ctrl", "ctrl C", "-"}},
      {"Ctrl let go, then a key pressed without it",
       {{1, leftCtrl, true}, {20, leftCtrl, false}, {20, keyC, true}, {20, keyC, false}},
       {"ctrl", "C", "-"}},
      {"the right Ctrl",
       {{1, rightCtrl, true}, {1, keyC, true}, {1, keyC, false}, {1, rightCtrl, false}},
       {"ctrl C", "-"}},
      {"Shift held over two taps",
       {{1, leftShift, true},
        {1, keyDown, true},
        {1, keyDown, false},
        {1, keyDown, true},
        {1, keyDown, false},
        {1, leftShift, false}},
       {"shift Down", "shift", "shift Down", "-"}},
      {"Down then Up, overlapping",
       {{1, keyDown, true}, {1, keyUp, true}, {1, keyDown, false}, {1, keyUp, false}},
       {"Down Up", "-"}},
      {"two Downs and an Up",
       [] {
         auto all = taps(2, 0, keyDown);
         all.push_back({1, keyUp, true});
         all.push_back({1, keyUp, false});
         return all;
       }(),
       {"Down", "-", "Down", "Up", "-"}},
      {"a held key released in a later frame",
       {{1, keyDown, true}, {40, keyDown, false}},
       {"Down", "Down", "-"}},
      {"a release without its press, as after the window lost focus", {{1, keyDown, false}}, {"-"}},
      {"codes outside ImGui's key table",
       {{1, -1, true}, {1, 512, true}, {1, keyC, true}, {1, keyC, false}},
       {"C", "-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(framesSeen(c.events), c.expected) << c.name;
}

// 2,000 taps of one key used to cost 4,000 frames before the key after them was seen.
TEST(KeyQueue, ABurstOfOneKeyKeepsAFewTapsAndTheKeyAfterItComesWithinAFewFrames) {
  using Frames = std::vector<std::string>;
  const auto then = [](std::vector<KeyEvent> burst, const std::vector<KeyEvent>& after) {
    burst.insert(burst.end(), after.begin(), after.end());
    return burst;
  };
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    Frames expected;
  };
  const Case cases[] = {
      {"2,000 C taps 0 ms apart, then R",
       then(taps(2000, 0, keyC), tap(1, keyR)),
       {"C", "-", "C", "-", "C", "-", "C", "R", "-"}},
      {"2,000 Ctrl+C 0 ms apart, then Down",
       then(taps(2000, 0, keyC, true), tap(1, keyDown)),
       {"ctrl C", "-", "ctrl C", "-", "ctrl C", "-", "ctrl C", "Down", "-"}},
      {"a press whose release never came, then a tap: nothing stays held",
       then(then(taps(4, 0, keyC), {{1, keyC, true}}), tap(1, keyC)),
       {"C", "-", "C", "-", "C", "-", "C", "-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(framesSeen(c.events), c.expected) << c.name;

  // Taps every millisecond for two seconds, drawn as they come: R, pressed after the last,
  // is seen a few frames later, not after the thousands the taps would take.
  const std::vector<std::string> frames = framesSeen(then(taps(2000, 1, keyC), tap(2001, keyR)));
  const auto seenR = std::find(frames.begin(), frames.end(), "R");
  ASSERT_NE(seenR, frames.end());
  const int burstFrames = 2001 / 16 + 1;
  EXPECT_LE(seenR - frames.begin(), burstFrames + 2 * kit::KeyQueue::maxWaitingPresses);
}

}  // namespace
