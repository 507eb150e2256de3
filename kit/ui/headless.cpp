#include "kit/ui/headless.h"

#include <cstdint>

namespace kit {

HeadlessScreen::HeadlessScreen(Application& app, float scale)
    : app_(app), surface_(app.settings().theme(), Fonts(scale)) {
  const ImVec2 units = app.window()->size();
  size_ = {units.x * scale, units.y * scale};
  // No renderer: pretend the atlas was uploaded so ImGui accepts the frames.
  surface_.io().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  // Keys are reported under their own ImGuiKey numbers.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) surface_.io().KeyMap[key] = key;
}

void HeadlessScreen::frame() {
  pass(1.0f / 60);
}

void HeadlessScreen::pass(float seconds) {
  app_.jobs().runPending();
  size_ = surface_.fit(*app_.window(), size_, workArea_).size;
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
  ImGuiIO& io = surface_.io();
  io.KeyShift = held.shift;
  io.KeyAlt = held.alt;
  io.KeyCtrl = held.ctrl;
  io.KeysDown[key] = true;
  frame();
  io.KeysDown[key] = false;
  io.KeyShift = io.KeyAlt = io.KeyCtrl = false;
  frame();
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
