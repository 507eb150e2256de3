/*
 * Hosts a window's content in a private ImGui context, drawing it as one undecorated ImGui window
 * that covers the whole display area. ImGui works on a single global current context, so the entry
 * points select this one before touching it. Each frame sets size and time, lets the content place
 * itself between the focus chain's begin and end, and finishes the draw data. minimumSize measures
 * the same content without starting a frame.
 */
#include "kit/surface.h"

#include <algorithm>
#include <utility>

namespace kit {

Surface::Surface(const Theme& theme, Fonts fonts)
    : fonts_(std::move(fonts)),
      context_(ImGui::CreateContext(&fonts_.atlas())),
      ctx_(theme, fonts_, fonts_.scale()) {
  // CreateContext puts back a context that was already current, so the new one has to be selected
  // explicitly.
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the program keeps nothing on disk but its preferences
  io.LogFilename = nullptr;
  // The widgets keep keyboard focus themselves (FocusChain): ImGui's navigation stays off.
  applyStyle(theme);
}

// The atlas was passed in, so ImGui does not free it with the context; fonts_ still exists here,
// as members go after this body.
Surface::~Surface() {
  ImGui::DestroyContext(context_);
}

ImGuiIO& Surface::io() const {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO();
}

// Writes to the current context's style, so the caller must have selected it.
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
  // The height depends on the width, so the width is settled first. With a natural width of 300, a
  // ceiling of 200 and a given width of 150, the height is measured at 200.
  const float minWidth = std::min(window.content()->measure(ctx_, 0).x, ceiling.x);
  const float height = window.content()->measure(ctx_, std::max(width, minWidth)).y;
  return {minWidth, std::min(height, ceiling.y)};
}

bool Surface::frame(const Window& window, ImVec2 pixels, float deltaSeconds) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = pixels;
  // ImGui requires a positive time step, so a zero or negative delta becomes 0.0001 seconds.
  io.DeltaTime = std::max(deltaSeconds, 1e-4f);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(pixels);
  // Begin reads the padding, so it is popped right after and nested windows keep the normal value.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##window", nullptr, flags);
  ImGui::PopStyleVar();
  ctx_.focus().beginFrame();
  window.content()->place(ctx_, {{0, 0}, pixels});
  ctx_.focus().endFrame();
  ImGui::End();
  ImGui::Render();
  return ctx_.takeNextFrameRequest();
}

}  // namespace kit
