#include "kit/ui/control_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "kit/ui/widget_drawing.h"

namespace kit {
namespace {

constexpr double rippleSeconds = 0.3;

bool contains(Rect r, ImVec2 p) {
  return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

// `overlay` laid source-over onto an opaque `fill`.
ImU32 composite(Rgba fill, Rgba overlay) {
  const auto mix = [&](std::uint8_t o, std::uint8_t f) {
    return static_cast<int>((o * overlay.a + f * (255 - overlay.a) + 127) / 255);
  };
  return IM_COL32(mix(overlay.r, fill.r), mix(overlay.g, fill.g), mix(overlay.b, fill.b), fill.a);
}

// Removes the last UTF-8 character of `s`.
void popCharacter(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

// `text` cut with an ellipsis so that it fits `maxWidth`. A text that was measured to fit
// still fits after its position and width went through float sums.
std::string elided(FontAt font, const std::string& text, float maxWidth) {
  constexpr float slack = 0.01f;
  if (measureText(font, text).x <= maxWidth + slack) return text;
  std::string cut = text;
  while (!cut.empty() && measureText(font, cut + "…").x > maxWidth + slack) popCharacter(cut);
  return cut + "…";
}

// An invisible ImGui item over `r` that tracks the pointer's hover and clicks.
struct Interaction {
  bool clicked = false;
  bool hovered = false;
};

Interaction interact(const void* id, Rect r, bool enabled) {
  ImGui::SetCursorScreenPos(r.min);
  ImGui::PushID(id);
  if (!enabled) ImGui::BeginDisabled();
  Interaction result;
  const bool activated =
      ImGui::InvisibleButton("##hit", {std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)});
  result.clicked = enabled && activated;
  // Not when an item drawn before it over the same spot, such as a scroll bar, has the pointer.
  result.hovered = enabled && ImGui::IsItemHovered() && ImGui::GetHoveredID() == ImGui::GetItemID();
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopID();
  return result;
}

// Height of a control holding one line of text and an inline icon.
float controlHeight(const Ctx& c) {
  return std::ceil(2 * c.size("innerPadding") +
                   std::max(textFont(c).lineHeight, c.size("iconInline")));
}

bool activationKey(FocusChain& focus) {
  return focus.use(ImGuiKey_Space) || focus.use(ImGuiKey_Enter) || focus.use(ImGuiKey_KeyPadEnter);
}

// Whether the rows of `before` that overlap `after` moved by `shift` (down when positive)
// all reappear there.
bool stayedShifted(const std::vector<std::string>& before, const std::vector<std::string>& after,
                   int shift) {
  const int from = std::max(0, -shift);
  const int to = std::min(static_cast<int>(before.size()), static_cast<int>(after.size()) - shift);
  for (int i = from; i < to; ++i) {
    if (before[static_cast<std::size_t>(i)] != after[static_cast<std::size_t>(i + shift)])
      return false;
  }
  return true;
}

// Where row `row` of `before` is in `after`, or -1 when it left. The rows that stayed are
// found as one run, moved by the rows that came or went above it (the least move that fits),
// so that a row keeps its entry even among rows of equal text.
int followedRow(const std::vector<std::string>& before, const std::vector<std::string>& after,
                int row) {
  const int moves = static_cast<int>(std::max(before.size(), after.size()));
  for (int distance = 0; distance < moves; ++distance) {
    for (const int shift : {distance, -distance}) {
      const int at = row + shift;
      if (at >= 0 && at < static_cast<int>(after.size()) && stayedShifted(before, after, shift))
        return at;
    }
  }
  return -1;
}

}  // namespace

void Ripple::draw(Frame& f, Rect r) {
  if (startedAt_ < 0) return;
  const double t = (ImGui::GetTime() - startedAt_) / rippleSeconds;
  if (t >= 1) {
    startedAt_ = -1;
    return;
  }
  const Rgba pressed = f.ctx().rgba("pressed");
  const auto alpha = static_cast<std::uint8_t>(pressed.a * (1 - t));
  const float reach = std::hypot(r.width(), r.height()) / 2;
  auto* list = ImGui::GetWindowDrawList();
  list->PushClipRect(r.min, r.max, true);
  list->AddCircleFilled(r.center(), reach * static_cast<float>(t),
                        IM_COL32(pressed.r, pressed.g, pressed.b, alpha), 48);
  list->PopClipRect();
  f.requestNextFrame();
}

// FocusChain

void FocusChain::beginFrame() {
  pressed_ = 0;
  for (std::size_t i = 0; i < std::size(keys_); ++i) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(keys_[i]))) pressed_ |= 1u << i;
  }
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) shown_ = false;
  order_.clear();
}

bool FocusChain::take(const void* id, const Rect& r) {
  order_.push_back(id);
  if (focused_ != id) return false;
  if (std::exchange(reveal_, false)) {
    ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(r.min, r.max),
                        ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  }
  return true;
}

void FocusChain::give(const void* id) {
  focused_ = id;
}

bool FocusChain::use(ImGuiKey key) {
  for (std::size_t i = 0; i < std::size(keys_); ++i) {
    if (keys_[i] == key && (pressed_ & (1u << i))) {
      pressed_ &= ~(1u << i);
      return true;
    }
  }
  return false;
}

void FocusChain::endFrame() {
  if (use(ImGuiKey_Tab)) move(ImGui::GetIO().KeyShift ? -1 : 1);
}

void FocusChain::move(int step) {
  shown_ = true;
  if (order_.empty()) return;
  const int n = static_cast<int>(order_.size());
  const auto at = std::find(order_.begin(), order_.end(), focused_);
  int next = step > 0 ? 0 : n - 1;  // nothing focused yet: the first or the last
  if (at != order_.end()) next = (static_cast<int>(at - order_.begin()) + step + n) % n;
  focused_ = order_[static_cast<std::size_t>(next)];
  reveal_ = true;
}

ImVec2 Button::measure(const Ctx& c, float) {
  const float pad = c.size("innerPadding");
  const float icon = iconName_.empty() ? 0 : c.size("iconInline") + c.size("padding");
  const float text = measureText(textFont(c), caption_).x;
  return {std::ceil(2 * pad + icon + text), controlHeight(c)};
}

ImU32 Button::fill(const Ctx& c, bool hovered, bool focused) const {
  Rgba base = !enabled_         ? c.rgba("disabledButton")
              : highImportance_ ? c.rgba("primary")
                                : c.rgba("button");
  if (hovered) return composite(base, c.rgba("hover"));
  if (focused) return composite(base, c.rgba("focus"));
  return Ctx::packed(base);
}

void Button::bind(BoundString& caption) {
  caption.listen([this](const std::string& value) { setText(value); });
}

void Button::bindEnabled(Bound<bool>& enabled) {
  enabled.listen([this](bool value) { enabled_ = value; });
}

void Button::tap() {
  if (!enabled_) return;
  ripple_.start();
  if (onTapped_) onTapped_();
}

void Button::draw(Frame& f, Rect placed) {
  const Ctx& c = f.ctx();
  const Rect r = snapped(placed);
  FocusChain& focus = f.focus();
  const bool focused = focus.take(this, r);
  const Interaction in = interact(this, r, enabled_);
  if (in.clicked) focus.give(this);
  if (in.clicked || (focused && enabled_ && activationKey(focus))) tap();
  auto* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(r.min, r.max, fill(c, in.hovered, focused && enabled_ && focus.shown()),
                      c.size("inputRadius"));

  const ImU32 ink = !enabled_         ? c.color("disabled")
                    : highImportance_ ? c.color("foregroundOnPrimary")
                                      : c.color("foreground");
  ripple_.draw(f, r);
  const ImVec2 natural = measure(c, 0);
  const float pad = c.size("innerPadding");
  float x = r.min.x + (r.width() - natural.x) / 2 + pad;
  if (!iconName_.empty()) {
    const float iconPx = c.size("iconInline");
    drawIcon(c, iconName_, {x + iconPx / 2, r.center().y}, ink);
    x += iconPx + c.size("padding");
  }
  const FontAt font = textFont(c);
  drawText(font, {x, r.center().y - font.lineHeight / 2}, ink, caption_);
}

// Select

void Select::setSelected(const std::string& text) {
  if (std::find(options_.begin(), options_.end(), text) == options_.end()) return;
  selected_ = text;
  if (onChanged_) onChanged_(text);
}

ImVec2 Select::measure(const Ctx& c, float) {
  const float pad = c.size("innerPadding");
  const FontAt font = textFont(c);
  // Wide enough for the placeholder and for every entry: none of them is ever cut.
  float text = measureText(font, placeholder_).x;
  for (const auto& option : options_) text = std::max(text, measureText(font, option).x);
  return {std::ceil(2 * pad + text + c.size("padding") + c.size("iconInline")), controlHeight(c)};
}

void Select::openList() {
  open_ = true;
  const auto at = std::find(options_.begin(), options_.end(), selected_);
  highlighted_ = at == options_.end() ? 0 : static_cast<int>(at - options_.begin());
  revealHighlight_ = true;
}

void Select::pick(std::size_t i) {
  open_ = false;
  setSelected(options_.at(i));
}

// Space, Enter or Alt+Down opens the list; in it the arrows move the highlight, Space or Enter
// picks and Escape closes. Tab closes it and moves on.
void Select::handleKeys(FocusChain& focus) {
  if (!open_) {
    const bool altDown = ImGui::GetIO().KeyAlt && focus.use(ImGuiKey_DownArrow);
    if (altDown || activationKey(focus)) openList();
    return;
  }
  const int last = static_cast<int>(options_.size()) - 1;
  if (focus.use(ImGuiKey_DownArrow)) {
    highlighted_ = std::min(highlighted_ + 1, last);
    revealHighlight_ = true;
  }
  if (focus.use(ImGuiKey_UpArrow)) {
    highlighted_ = std::max(highlighted_ - 1, 0);
    revealHighlight_ = true;
  }
  if (focus.use(ImGuiKey_Escape)) {
    open_ = false;
  } else if (activationKey(focus)) {
    pick(static_cast<std::size_t>(highlighted_));
  } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) {
    open_ = false;
  }
}

void Select::draw(Frame& f, Rect placed) {
  const Ctx& c = f.ctx();
  const Rect r = snapped(placed);
  FocusChain& focus = f.focus();
  const bool focused = focus.take(this, r);
  const Interaction in = interact(this, r, true);
  const bool pressedElsewhere = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                                !contains(r, ImGui::GetIO().MousePos) &&
                                !contains(listRect_, ImGui::GetIO().MousePos);
  if (in.clicked) {
    focus.give(this);
    ripple_.start();
    if (open_)
      open_ = false;
    else
      openList();
  } else if (open_ && pressedElsewhere) {
    open_ = false;  // and the press goes on to whatever is under the pointer
  } else if (focused || open_) {
    handleKeys(focus);
  }

  const Rgba base = c.rgba("inputBackground");
  const ImU32 fill = in.hovered || open_        ? composite(base, c.rgba("hover"))
                     : focused && focus.shown() ? composite(base, c.rgba("focus"))
                                                : Ctx::packed(base);
  auto* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(r.min, r.max, fill, c.size("inputRadius"));
  ripple_.draw(f, r);

  const float pad = c.size("innerPadding");
  const float iconPx = c.size("iconInline");
  const FontAt font = textFont(c);
  const float room = r.width() - 2 * pad - iconPx - c.size("padding");
  shown_ = elided(font, selected_.empty() ? placeholder_ : selected_, room);
  drawText(font, {r.min.x + pad, r.center().y - font.lineHeight / 2}, c.color("foreground"),
           shown_);
  drawIcon(c, "arrowDropDown", {r.max.x - pad - iconPx / 2, r.center().y}, c.color("foreground"));
  if (open_)
    drawList(c, r);
  else
    listRect_ = {};
}

// Below the chooser when the whole list fits there, else above it when it fits there, else on
// the side with more room, cut to whole rows (at least one), and then it scrolls.
Rect Select::listPlace(Rect r, float rowHeight) const {
  const float full = rowHeight * static_cast<float>(options_.size());
  const float below = ImGui::GetIO().DisplaySize.y - r.max.y, above = r.min.y;
  const bool down = full <= below || (full > above && below >= above);
  const float rows = std::max(std::floor((down ? below : above) / rowHeight), 1.0f);
  const float height = std::min(full, rows * rowHeight);
  if (down) return {{r.min.x, r.max.y}, {r.max.x, r.max.y + height}};
  return {{r.min.x, r.min.y - height}, {r.max.x, r.min.y}};
}

// Scrolls the open list, a window, so that `row` shows whole.
void Select::revealRow(const Rect& row) const {
  const float scroll = ImGui::GetScrollY();
  if (row.min.y < listRect_.min.y)
    ImGui::SetScrollY(scroll - (listRect_.min.y - row.min.y));
  else if (row.max.y > listRect_.max.y)
    ImGui::SetScrollY(scroll + (row.max.y - listRect_.max.y));
}

// The list is a window of its own over the content: the content under it takes no pointer
// input, while a press anywhere else still reaches its target after closing the list.
void Select::drawList(const Ctx& c, Rect r) {
  const float pad = c.size("innerPadding");
  const FontAt font = textFont(c);
  const float rowHeight = std::round(font.lineHeight + 2 * pad);
  listRect_ = listPlace(r, rowHeight);
  char name[32];
  std::snprintf(name, sizeof name, "##list%p", static_cast<const void*>(this));
  ImGui::SetNextWindowPos(listRect_.min);
  ImGui::SetNextWindowSize({listRect_.width(), listRect_.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, c.color("menuBackground"));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
  ImGui::Begin(name, nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  const ImVec2 origin = ImGui::GetCursorScreenPos();  // the first row's corner, scrolled
  const float full = rowHeight * static_cast<float>(options_.size());
  bar_.steer(c, listRect_, full);
  entryRects_.clear();
  const bool pointerMoved = ImGui::GetIO().MouseDelta.x != 0 || ImGui::GetIO().MouseDelta.y != 0;
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const float top = origin.y + rowHeight * static_cast<float>(i);
    const Rect row{{r.min.x, top}, {r.max.x, top + rowHeight}};
    entryRects_.push_back(row);
    const Interaction in = interact(&options_[i], row, true);
    if (in.hovered && pointerMoved) highlighted_ = static_cast<int>(i);
    if (highlighted_ == static_cast<int>(i)) {
      ImGui::GetWindowDrawList()->AddRectFilled(row.min, row.max, c.color("focus"));
      if (std::exchange(revealHighlight_, false)) revealRow(row);
    }
    drawText(font, {row.min.x + pad, row.min.y + pad}, c.color("foreground"), options_[i]);
    if (in.clicked) picked = i;
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({listRect_.width(), full});  // the scrollable extent
  bar_.draw(c, listRect_);
  ImGui::End();
  // Into the chooser's window, which is drawn beneath the list.
  drawShadow(c, listRect_);
  if (picked) pick(*picked);
}

// List

List::List(BoundStringList& items, std::string separator) : separator_(std::move(separator)) {
  items.listen([this](const std::vector<std::string>& rows) {
    if (selected_ >= 0) selected_ = followedRow(this->rows(), rows, selected_);
    rows_.clear();
    for (const auto& row : rows) rows_.emplace_back(row, separator_);
  });
}

std::vector<std::string> List::rows() const {
  std::vector<std::string> texts;
  for (const auto& row : rows_) texts.push_back(row.text());
  return texts;
}

float List::rowHeight(const Ctx& c, SeparatedLine& row, float width) const {
  const float pad = c.size("innerPadding");
  const FontAt font = textFont(c);
  const std::size_t lines = width > 0 ? row.lines(font, width - 2 * pad).size() : 1;
  return linesHeight(c, font, lines) + 2 * pad;
}

ImVec2 List::measure(const Ctx& c, float width) {
  const FontAt font = textFont(c);
  float widest = 0, height = 0;
  for (auto& row : rows_) {
    widest = std::max(widest, row.width(font));
    height += rowHeight(c, row, width);
  }
  const auto gaps = static_cast<float>(std::max<std::size_t>(rows_.size(), 1) - 1);
  return {widest + 2 * c.size("innerPadding"), height + gaps * separatorThickness(c)};
}

float List::minimumWidth(const Ctx& c) {
  float widest = 0;
  for (auto& row : rows_) widest = std::max(widest, row.widestItem(textFont(c)));
  return widest + 2 * c.size("innerPadding");
}

void List::select(int row) {
  selected_ = row;
  revealSelected_ = true;
}

// Down and Up move the selection, or start it on the first row.
void List::handleKeys(FocusChain& focus) {
  const int last = static_cast<int>(rows_.size()) - 1;
  if (focus.use(ImGuiKey_DownArrow) && last >= 0)
    select(selected_ < 0 ? 0 : std::min(selected_ + 1, last));
  if (focus.use(ImGuiKey_UpArrow) && last >= 0) select(std::max(selected_ - 1, 0));
}

void List::draw(Frame& f, Rect r) {
  const Ctx& c = f.ctx();
  auto* list = ImGui::GetWindowDrawList();
  // The part its scroll area shows: what the keyboard brings into view and what the focus
  // fill covers.
  const ImRect area = ImGui::GetCurrentWindow()->InnerRect;
  const Rect shown{ImMax(r.min, area.Min), ImMin(r.max, area.Max)};
  FocusChain& focus = f.focus();
  const bool focused = focus.take(this, shown);
  if (focused) handleKeys(focus);
  // The selection shows wherever focus is, and so Escape ends it wherever focus is, unless the
  // focused control used the key (a chooser closing its list).
  if (focus.use(ImGuiKey_Escape)) selected_ = -1;
  if (focused && focus.shown())
    list->AddRectFilled(shown.min, shown.max, c.color("focus"), c.size("inputRadius"));

  const float pad = c.size("innerPadding");
  const FontAt font = textFont(c);
  float top = r.min.y;
  hovered_ = -1;
  bool rowClicked = false;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const int at = static_cast<int>(i);
    // On whole pixels, as the separators between them.
    const float bottom = top + rowHeight(c, rows_[i], r.width());
    const Rect row{{r.min.x, std::round(top)}, {r.max.x, std::round(bottom)}};
    const Interaction in = interact(&rows_[i], row, true);
    if (in.clicked) {
      focus.give(this);
      selected_ = selected_ == at ? -1 : at;
      rowClicked = true;
    }
    const float radius = c.size("selectionRadius");
    if (in.hovered) hovered_ = at;
    if (in.hovered && rowTooltip_) f.offerTooltip(&rows_[i], rowTooltip_(i));
    if (selected_ == at) {
      list->AddRectFilled(row.min, row.max, c.color("selection"), radius);
      if (revealSelected_)
        ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(row.min, row.max),
                            ImGuiScrollFlags_KeepVisibleEdgeY);
    } else if (in.hovered) {
      list->AddRectFilled(row.min, row.max, c.color("hover"), radius);
    }
    drawLines(c, font, {row.min.x + pad, row.min.y + pad}, c.color("foreground"),
              rows_[i].lines(font, r.width() - 2 * pad));
    top = bottom;
    if (i + 1 < rows_.size()) {
      drawSeparator(c, r.min.x, r.max.x, top);
      top += separatorThickness(c);
    }
  }
  revealSelected_ = false;
  // After the rows, which keep the pointer where they lie: a click on the space below them.
  if (interact(this, r, true).clicked && !rowClicked) {
    focus.give(this);
    selected_ = -1;
  }
}

}  // namespace kit
