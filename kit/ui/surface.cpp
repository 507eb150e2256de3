#include "kit/ui/surface.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/ui/clipboard.h"

namespace kit {
namespace {

ImGuiContext* newContext(ImFontAtlas& atlas) {
  // The headers this was compiled with must match the linked library.
  IMGUI_CHECKVERSION();
  return ImGui::CreateContext(&atlas);
}

// Ctrl+C puts the window's copy text on the clipboard.
void copyOnShortcut(const Window& window) {
  const ImGuiIO& io = ImGui::GetIO();
  if (window.onCopy() && io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false))
    ImGui::SetClipboardText(clipboardText(window.onCopy()()).c_str());
}

// The window's shortcuts whose key was pressed in this frame, with Ctrl as they ask and no Alt.
void runShortcuts(const Window& window, const Surface::ShortcutCodes& codes) {
  const ImGuiIO& io = ImGui::GetIO();
  for (const auto& [shortcut, action] : window.shortcuts()) {
    const int code = codes[static_cast<std::size_t>(shortcut.key)];
    if (code >= 0 && io.KeyCtrl == shortcut.ctrl && !io.KeyAlt && ImGui::IsKeyPressed(code, false))
      action();
  }
}

}  // namespace

Surface::Surface(const Theme& theme, Fonts fonts)
    : fonts_(std::move(fonts)),
      context_(newContext(fonts_.atlas())),
      ctx_(theme, fonts_, fonts_.scale()) {
  shortcutCodes_.fill(-1);
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the program keeps nothing on disk but its preferences
  io.LogFilename = nullptr;
  // The widgets keep keyboard focus themselves (FocusChain): ImGui's navigation stays off.
  applyStyle(theme);
}

Surface::~Surface() {
  ImGui::DestroyContext(context_);
}

ImGuiIO& Surface::io() const {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO();
}

void Surface::applyStyle(const Theme& theme) {
  ImGuiStyle& style = ImGui::GetStyle();
  const auto color = [&](std::string_view name) {
    const Rgba c = theme.Color(name, Variant::dark);
    return ImGui::ColorConvertU32ToFloat4(Ctx::packed(c));
  };
  style.WindowRounding = 0;
  style.WindowBorderSize = 0;
  style.PopupBorderSize = 0;
  style.Colors[ImGuiCol_WindowBg] = color("background");
  style.Colors[ImGuiCol_Text] = color("foreground");
  style.Colors[ImGuiCol_PopupBg] = color("menuBackground");
  style.Colors[ImGuiCol_ScrollbarGrab] = color("scrollBar");
  style.Colors[ImGuiCol_ScrollbarGrabHovered] = color("scrollBar");
  style.Colors[ImGuiCol_ScrollbarGrabActive] = color("scrollBar");
  style.Colors[ImGuiCol_NavHighlight] = color("focus");
}

ImVec2 Surface::minimumSize(const Window& window, float width, ImVec2 ceiling) const {
  ImGui::SetCurrentContext(context_);
  const float minWidth = std::min(window.content()->measure(ctx_, 0).x, ceiling.x);
  const float height = window.content()->measure(ctx_, std::max(width, minWidth)).y;
  return {minWidth, std::min(height, ceiling.y)};
}

Surface::Fit Surface::fit(const Window& window, ImVec2 current, ImVec2 room, ImVec2 largest) const {
  const ImVec2 min = minimumSize(window, current.x, room);
  const ImVec2 minimum{std::ceil(min.x), std::ceil(min.y)};
  // Without a window manager nothing enforces the limits: a size past them is brought back.
  const auto within = [](float size, float low, float high) {
    return std::min(std::max(size, low), high);
  };
  return {minimum,
          {within(current.x, minimum.x, largest.x), within(current.y, minimum.y, largest.y)}};
}

// The window's own size, or more along an axis in which the content cannot be drawn in less.
ImVec2 Surface::layoutSize(const Window& window, ImVec2 pixels) const {
  Widget& content = *window.content();
  // Whole pixels, as ImGui scrolls.
  const float width = std::max(pixels.x, std::ceil(content.minimumWidth(ctx_)));
  return {width, std::max(pixels.y, std::ceil(content.minimumHeight(ctx_, width)))};
}

NextFrame Surface::frame(const Window& window, ImVec2 pixels, float deltaSeconds) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = pixels;
  io.DeltaTime = std::max(deltaSeconds, 1e-4f);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(pixels);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // The mouse wheel scrolls the window; its bars are drawn here, over its edges.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##window", nullptr, flags);
  ImGui::PopStyleVar();
  focus_.beginFrame();
  Frame f(ctx_, focus_);
  const ImVec2 extent = layoutSize(window, pixels);
  const ImVec2 origin = ImGui::GetCursorScreenPos();  // the content's corner, scrolled
  const Rect visible{{0, 0}, pixels};
  horizontal_.steer(ctx_, visible, extent.x);
  vertical_.steer(ctx_, visible, extent.y);
  window.content()->place(f, {origin, {origin.x + extent.x, origin.y + extent.y}});
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(extent);  // the scrollable extent
  horizontal_.draw(ctx_, visible);
  vertical_.draw(ctx_, visible);
  focus_.endFrame();
  copyOnShortcut(window);
  runShortcuts(window, shortcutCodes_);
  ImGui::End();
  tooltip_.endFrame(f, visible, static_cast<bool>(window.onCopy()));
  ImGui::Render();
  return f.next();
}

}  // namespace kit
