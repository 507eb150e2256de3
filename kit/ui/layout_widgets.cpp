#include "kit/ui/layout_widgets.h"

#include <algorithm>

#include "kit/ui/text_layout.h"
#include "kit/ui/widget_drawing.h"

namespace kit {

// Separator

ImVec2 Separator::measure(const Ctx& c, float) {
  return {0, separatorThickness(c)};
}

void Separator::draw(Frame& f, Rect r) {
  drawSeparator(f.ctx(), r.min.x, r.max.x, r.min.y);
}

// Card

namespace {
FontAt titleFont(const Ctx& c) {
  return c.font({.bold = true}, c.size("headingText") / c.scale());
}
}  // namespace

float Card::headerHeight(const Ctx& c) const {
  return c.size("innerPadding") + titleFont(c).lineHeight + textFont(c).lineHeight +
         c.size("innerPadding");
}

ImVec2 Card::measure(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  const ImVec2 body = content_->measure(c, width > 0 ? width - 2 * pad : 0);
  const float titleWidth = measureText(titleFont(c), title_).x;
  const float subtitleWidth = measureText(textFont(c), subtitle_).x;
  const float widest = std::max({titleWidth, subtitleWidth, body.x});
  return {widest + 2 * pad, headerHeight(c) + body.y + pad};
}

float Card::minimumWidth(const Ctx& c) {
  const float titleWidth = measureText(titleFont(c), title_).x;
  const float subtitleWidth = measureText(textFont(c), subtitle_).x;
  return std::max({titleWidth, subtitleWidth, content_->minimumWidth(c)}) +
         2 * c.size("innerPadding");
}

float Card::minimumHeight(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  return headerHeight(c) + content_->minimumHeight(c, width > 0 ? width - 2 * pad : 0) + pad;
}

void Card::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  drawShadow(c, r);
  const float pad = c.size("innerPadding");
  const FontAt title = titleFont(c);
  drawText(title, {r.min.x + pad, r.min.y + pad}, c.color("foreground"), title_);
  drawText(textFont(c), {r.min.x + pad, r.min.y + pad + title.lineHeight}, c.color("foreground"),
           subtitle_);
  const float top = r.min.y + headerHeight(c);
  content_->place(f, {{r.min.x + pad, top}, {r.max.x - pad, r.max.y - pad}});
}

// VScroll

ImVec2 VScroll::measure(const Ctx& c, float width) {
  const ImVec2 content = content_->measure(c, width);
  return {content.x, sizing_ == Sizing::fixed ? height_ * c.scale() : content.y};
}

float VScroll::minimumHeight(const Ctx& c, float width) {
  return std::min(measure(c, width).y, height_ * c.scale());
}

void VScroll::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  // Content that overflows by less than half a pixel (rounding between measure and layout)
  // fits, and shows no bar.
  const float measured = content_->measure(c, r.width()).y;
  const float contentHeight = measured - r.height() < 0.5f ? r.height() : measured;
  ImGui::SetCursorScreenPos(r.min);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushID(this);
  // The bar is drawn here, over the content's right edge, rather than by ImGui, whose handle
  // stays narrower than its track.
  if (ImGui::BeginChild("##scroll", {r.width(), r.height()}, false, ImGuiWindowFlags_NoScrollbar)) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();  // the content's top, scrolled
    bar_.steer(c, r, contentHeight);
    content_->place(f, {origin, {origin.x + r.width(), origin.y + contentHeight}});
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({r.width(), contentHeight});  // the scrollable extent
    bar_.draw(c, r);
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

// VBox

float VBox::gaps(const Ctx& c) const {
  return children_.empty() ? 0 : c.size("padding") * static_cast<float>(children_.size() - 1);
}

ImVec2 VBox::measure(const Ctx& c, float width) {
  ImVec2 total{0, gaps(c)};
  for (const auto& child : children_) {
    const ImVec2 s = child->measure(c, width);
    total.x = std::max(total.x, s.x);
    total.y += s.y;
  }
  return total;
}

float VBox::minimumWidth(const Ctx& c) {
  float widest = 0;
  for (const auto& child : children_) widest = std::max(widest, child->minimumWidth(c));
  return widest;
}

float VBox::minimumHeight(const Ctx& c, float width) {
  float total = gaps(c);
  for (const auto& child : children_) total += child->minimumHeight(c, width);
  return total;
}

std::vector<float> VBox::heightsWithin(const Ctx& c, Rect r) const {
  std::vector<float> heights, give;
  float total = gaps(c), totalGive = 0;
  for (const auto& child : children_) {
    heights.push_back(child->measure(c, r.width()).y);
    give.push_back(heights.back() - child->minimumHeight(c, r.width()));
    total += heights.back();
    totalGive += give.back();
  }
  const float shortfall = total - r.height();
  if (shortfall > 0 && totalGive > 0) {
    const float share = std::min(shortfall / totalGive, 1.0f);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] -= give[i] * share;
  }
  return heights;
}

void VBox::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  const std::vector<float> heights = heightsWithin(c, r);
  float y = r.min.y;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    children_[i]->place(f, {{r.min.x, y}, {r.max.x, y + heights[i]}});
    y += heights[i] + c.size("padding");
  }
}

// HBox

ImVec2 HBox::measure(const Ctx& c, float) {
  ImVec2 total{0, 0};
  for (const auto& child : children_) {
    const ImVec2 s = child->measure(c, 0);
    total.x += s.x;
    total.y = std::max(total.y, s.y);
  }
  if (!children_.empty()) total.x += c.size("padding") * static_cast<float>(children_.size() - 1);
  return total;
}

void HBox::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  float x = r.min.x;
  for (const auto& child : children_) {
    const float w = child->measure(c, 0).x;
    child->place(f, {{x, r.min.y}, {x + w, r.max.y}});
    x += w + c.size("padding");
  }
}

// Border

ImVec2 Border::measure(const Ctx& c, float) {
  const ImVec2 l = left_->measure(c, 0), rr = right_->measure(c, 0);
  return {l.x + rr.x, std::max(l.y, rr.y)};
}

void Border::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  const float lw = left_->measure(c, 0).x, rw = right_->measure(c, 0).x;
  left_->place(f, {r.min, {r.min.x + lw, r.max.y}});
  right_->place(f, {{r.max.x - rw, r.min.y}, r.max});
}

// Padded

ImVec2 Padded::measure(const Ctx& c, float width) {
  const float p = c.size("padding");
  const ImVec2 s = child_->measure(c, width > 0 ? width - 2 * p : 0);
  return {s.x + 2 * p, s.y + 2 * p};
}

float Padded::minimumWidth(const Ctx& c) {
  return child_->minimumWidth(c) + 2 * c.size("padding");
}

float Padded::minimumHeight(const Ctx& c, float width) {
  const float p = c.size("padding");
  return child_->minimumHeight(c, width > 0 ? width - 2 * p : 0) + 2 * p;
}

void Padded::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  const float p = c.size("padding");
  child_->place(f, {{r.min.x + p, r.min.y + p}, {r.max.x - p, r.max.y - p}});
}

}  // namespace kit
