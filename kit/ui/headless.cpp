#include "kit/ui/headless.h"

#include <cstdint>

namespace kit {
namespace {

// Key codes: ImGui's named keys under their own numbers, then the modifiers (one of each), then
// the shortcut keys.
constexpr int ctrlCode = ImGuiKey_COUNT;
constexpr int shiftCode = ImGuiKey_COUNT + 1;
constexpr int altCode = ImGuiKey_COUNT + 2;
constexpr ModifierKeys modifierCodes{{ctrlCode, -1}, {shiftCode, -1}, {altCode, -1}, {-1, -1}};

int codeOf(ShortcutKey key) {
  return ImGuiKey_COUNT + 3 + static_cast<int>(key);
}

}  // namespace

HeadlessScreen::HeadlessScreen(Application& app, float scale)
    : app_(app), surface_(app.settings().theme(), Fonts(scale)), keys_(modifierCodes) {
  const ImVec2 units = app.window()->size();
  size_ = {units.x * scale, units.y * scale};
  // No renderer: pretend the atlas was uploaded so ImGui accepts the frames.
  surface_.io().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  // Keys are reported under their own ImGuiKey numbers.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) surface_.io().KeyMap[key] = key;
  for (const ShortcutKey key : {ShortcutKey::f5, ShortcutKey::r})
    surface_.mapShortcutKey(key, codeOf(key));
}

void HeadlessScreen::frame() {
  pass(1.0f / 60);
}

void HeadlessScreen::pass(float seconds) {
  app_.jobs().runPending();
  size_ = surface_.fit(*app_.window(), size_, workArea_).size;
  keys_.feed(surface_.io());
  surface_.frame(*app_.window(), size_, seconds);
}

void HeadlessScreen::click(ImVec2 p) {
  ImGuiIO& io = surface_.io();
  io.MousePos = p;
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  frame();
}

void HeadlessScreen::point(ImVec2 p) {
  surface_.io().MousePos = p;
  frame();
  frame();
}

void HeadlessScreen::press(ImGuiKey key, ModifiersHeld held) {
  tap(key, held);
  settle();
}

void HeadlessScreen::press(ShortcutKey key, ModifiersHeld held) {
  tap(key, held);
  settle();
}

void HeadlessScreen::tap(ImGuiKey key, ModifiersHeld held) {
  const int modifiers[] = {held.ctrl ? ctrlCode : -1, held.shift ? shiftCode : -1,
                           held.alt ? altCode : -1};
  for (const int code : modifiers) keys_.add(code, true);
  keys_.add(key, true);
  keys_.add(key, false);
  for (const int code : modifiers) keys_.add(code, false);
}

void HeadlessScreen::tap(ShortcutKey key, ModifiersHeld held) {
  tap(codeOf(key), held);
}

void HeadlessScreen::settle() {
  while (keys_.waiting()) frame();
  frame();
}

void HeadlessScreen::wheel(ImVec2 p, ImVec2 notches) {
  point(p);
  ImGuiIO& io = surface_.io();
  io.MouseWheel = -notches.y;
  io.MouseWheelH = -notches.x;
  frame();
  frame();
}

}  // namespace kit
