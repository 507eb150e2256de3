#include "kit/ui/tooltip.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "kit/ui/text_layout.h"
#include "kit/ui/widget_drawing.h"

namespace kit {
namespace {

// Below the pointer, clear of the arrow drawn under it; above when there is no room below.
// Shifted left rather than leaving the window on the right.
ImVec2 placeFor(ImVec2 pointer, ImVec2 size, const Rect& window, float scale) {
  const float below = 22 * scale, above = 4 * scale;
  float y = pointer.y + below;
  if (y + size.y > window.max.y) y = pointer.y - above - size.y;
  y = std::max(y, window.min.y);
  const float x = std::max(std::min(pointer.x, window.max.x - size.x), window.min.x);
  return {x, y};
}

}  // namespace

void Tooltip::endFrame(Frame& f, const Rect& window) {
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  const double now = ImGui::GetTime();
  const TooltipOffer& offer = f.tooltipOffer();
  if (!offer.id) {
    restingOn_ = nullptr;
    shown_ = false;
    return;
  }
  text_ = offer.text;
  const bool moved = pointer.x != restingAt_.x || pointer.y != restingAt_.y;
  if (offer.id != restingOn_ || (!shown_ && moved)) {
    restingOn_ = offer.id;
    restingSince_ = now;
    restingAt_ = pointer;
    shown_ = false;
  }
  const double waited = now - restingSince_;
  if (!shown_ && waited < restSeconds) {
    f.requestFrameIn(restSeconds - waited);
    return;
  }
  // ImGui keeps a window hidden in the frame it first appears in: one more frame shows it.
  if (!shown_) f.requestFrameIn(0);
  shown_ = true;
  draw(f.ctx(), window);
}

void Tooltip::draw(const Ctx& c, const Rect& window) {
  const FontAt font = textFont(c);
  const std::vector<std::string_view> lines = splitLines(text_);
  float widest = 0;
  for (const auto line : lines) widest = std::max(widest, measureText(font, line).x);
  const float pad = c.size("innerPadding");
  const ImVec2 size{widest + 2 * pad, linesHeight(c, font, lines.size()) + 2 * pad};
  placedMin_ = placeFor(ImGui::GetIO().MousePos, size, window, c.scale());
  placedMax_ = {placedMin_.x + size.x, placedMin_.y + size.y};

  // A window of its own in ImGui's tooltip layer, over every other; it takes no input.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_Tooltip;
  ImGui::SetNextWindowPos(window.min);
  ImGui::SetNextWindowSize({window.width(), window.height()});
  ImGui::Begin("##tooltip", nullptr, flags);
  const Rect box{placedMin_, placedMax_};
  drawShadow(c, box);
  ImGui::GetWindowDrawList()->AddRectFilled(box.min, box.max, c.color("overlayBackground"),
                                            c.size("inputRadius"));
  drawLines(c, font, {box.min.x + pad, box.min.y + pad}, c.color("foreground"), lines);
  ImGui::End();
}

}  // namespace kit
