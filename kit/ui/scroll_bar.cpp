#include "kit/ui/scroll_bar.h"

#include <algorithm>

namespace kit {

// Hot while the pointer is over the wide bar's strip or drags the handle. A press on the
// strip grabs the handle, or centres it on the pointer when it falls outside it. A drag
// scrolls from the next frame on.
void ScrollBar::steer(const Ctx& c, Rect r, float length) {
  const int along = axis_ == Axis::vertical ? 1 : 0, across = 1 - along;
  const float visible = r.max[along] - r.min[along];
  const float range = length - visible;
  if (range <= 0) {
    handle_ = {};
    return;
  }
  const float scrolled = along ? ImGui::GetScrollY() : ImGui::GetScrollX();
  const float scroll = std::clamp(scrolled, 0.0f, range);
  const float handleLength =
      std::clamp(visible * visible / length, 2 * c.size("scrollBar"), visible);
  const float travel = visible - handleLength;
  Rect strip = r;
  strip.min[across] = r.max[across] - c.size("scrollBar");

  ImGui::SetCursorScreenPos(strip.min);
  ImGui::PushID(this);
  ImGui::InvisibleButton("##bar", {strip.width(), strip.height()});
  ImGui::PopID();
  const float pointer = ImGui::GetIO().MousePos[along];
  const float handleStart = r.min[along] + travel * scroll / range;
  if (ImGui::IsItemActivated()) {
    const bool onHandle = pointer >= handleStart && pointer < handleStart + handleLength;
    grab_ = onHandle ? pointer - handleStart : handleLength / 2;
  }
  if (ImGui::IsItemActive() && travel > 0) {
    const float to = std::clamp((pointer - grab_ - r.min[along]) / travel * range, 0.0f, range);
    if (along)
      ImGui::SetScrollY(to);
    else
      ImGui::SetScrollX(to);
  }
  hot_ = ImGui::IsItemHovered() || ImGui::IsItemActive();
  handle_.min[along] = handleStart;
  handle_.max[along] = handleStart + handleLength;
  handle_.min[across] = r.max[across] - (hot_ ? c.size("scrollBar") : c.size("scrollBarSmall"));
  handle_.max[across] = r.max[across];
}

void ScrollBar::draw(const Ctx& c, Rect r) const {
  if (handle_.width() == 0) return;
  auto* list = ImGui::GetWindowDrawList();
  const float radius = c.size("scrollBarRadius");
  if (hot_) {
    const int across = axis_ == Axis::vertical ? 0 : 1;
    Rect track = r;
    track.min[across] = handle_.min[across];
    list->AddRectFilled(track.min, track.max, c.color("scrollBarBackground"), radius);
  }
  list->AddRectFilled(handle_.min, handle_.max, c.color("scrollBar"), radius);
}

}  // namespace kit
