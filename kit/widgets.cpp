#include "kit/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kit {
namespace {

float textPixels(const Ctx& c) {
  return c.size("text");
}
float textUnits(const Ctx& c) {
  return textPixels(c) / c.scale();
}

std::size_t utf8Length(std::string_view s, std::size_t at) {
  std::size_t n = 1;
  while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// One line of text, cut where it leaves the clip rectangle: ImGui reserves room for every
// byte it is handed, so a line of megabytes would cost that much each frame for one screen's
// width of glyphs.
void drawText(ImFont* font, float px, ImVec2 pos, ImU32 color, std::string_view text) {
  auto* list = ImGui::GetWindowDrawList();
  const float room = list->GetClipRectMax().x - pos.x + px;  // with the glyph across the edge
  if (room <= 0) return;
  const char* end = text.data() + text.size();
  font->CalcTextSizeA(px, room, 0, text.data(), end, &end);
  list->AddText(font, px, pos, color, text.data(), end);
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

// `text` cut with an ellipsis so that it fits `maxWidth`.
std::string elided(const Ctx& c, ImFont* font, float px, const std::string& text, float maxWidth) {
  if (c.measureText(font, px, text).x <= maxWidth) return text;
  std::string cut = text;
  while (!cut.empty() && c.measureText(font, px, cut + "…").x > maxWidth) popCharacter(cut);
  return cut + "…";
}

// A soft "shadow" along the edges of `r`, fading outward, into the current window.
void drawShadow(const Ctx& c, Rect r) {
  auto* list = ImGui::GetWindowDrawList();
  const Rgba shadow = c.rgba("shadow");
  constexpr int layers = 3;
  for (int i = layers; i >= 1; --i) {
    const auto alpha = static_cast<std::uint8_t>(shadow.a / (i + 1));
    const float grow = static_cast<float>(i) * c.scale();
    list->AddRect({r.min.x - grow, r.min.y - grow + c.scale()},
                  {r.max.x + grow, r.max.y + grow + c.scale()},
                  IM_COL32(shadow.r, shadow.g, shadow.b, alpha), c.size("inputRadius"));
  }
}

// An invisible ImGui item over `r` that tracks hover, focus and clicks.
struct Interaction {
  bool clicked = false;
  bool hovered = false;
  bool focused = false;
};

Interaction interact(const void* id, Rect r, bool enabled) {
  ImGui::SetCursorScreenPos(r.min);
  ImGui::PushID(id);
  if (!enabled) ImGui::BeginDisabled();
  Interaction result;
  const bool activated =
      ImGui::InvisibleButton("##hit", {std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)});
  // ImGui 1.86 still activates a disabled item that has keyboard focus when Space is pressed.
  result.clicked = enabled && activated;
  // While the keyboard steers, ImGui reports the focused item as hovered: that is focus, and
  // the pointer's hover shows again once the mouse moves.
  const bool keyboard = ImGui::GetIO().NavVisible;
  result.hovered = enabled && ImGui::IsItemHovered() && !keyboard;
  result.focused = enabled && ImGui::IsItemFocused() && keyboard;
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopID();
  return result;
}

}  // namespace

namespace {
constexpr double rippleSeconds = 0.3;
}

void Ripple::draw(const Ctx& c, Rect r) {
  if (startedAt_ < 0) return;
  const double t = (ImGui::GetTime() - startedAt_) / rippleSeconds;
  if (t >= 1) {
    startedAt_ = -1;
    return;
  }
  const Rgba pressed = c.rgba("pressed");
  const auto alpha = static_cast<std::uint8_t>(pressed.a * (1 - t));
  const float reach = std::hypot(r.width(), r.height()) / 2;
  auto* list = ImGui::GetWindowDrawList();
  list->PushClipRect(r.min, r.max, true);
  list->AddCircleFilled(r.center(), reach * static_cast<float>(t),
                        IM_COL32(pressed.r, pressed.g, pressed.b, alpha), 48);
  list->PopClipRect();
  c.requestNextFrame();
}

ImVec2 Ctx::measureText(ImFont* font, float pixels, std::string_view text) const {
  return font->CalcTextSizeA(pixels, FLT_MAX, 0, text.data(), text.data() + text.size());
}

namespace {

// Wraps one line, which holds no line feed, into `out`.
void wrapLine(std::string_view line, float maxWidth,
              const std::function<float(std::string_view)>& advanceOf,
              std::vector<std::string_view>& out) {
  std::size_t start = 0, lastSpace = std::string_view::npos;
  float x = 0, xAfterSpace = 0;  // widths from `start`
  const auto breakAt = [&](std::size_t end, std::size_t next) {
    if (end > start) out.push_back(line.substr(start, end - start));
    start = next;
    lastSpace = std::string_view::npos;
  };
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = utf8Length(line, i);
    const float advance = advanceOf(line.substr(i, n));
    const bool space = line[i] == ' ' || line[i] == '\t';
    if (x + advance > maxWidth && i > start) {
      if (space) {  // the space that overflows still ends the line
        breakAt(i, i + n);
        x = 0;
        i += n;
        continue;
      }
      if (lastSpace != std::string_view::npos) {
        breakAt(lastSpace, lastSpace + 1);
        x -= xAfterSpace;
      }
      if (x + advance > maxWidth && i > start) {  // a word wider than the line
        breakAt(i, i);
        x = 0;
      }
    }
    x += advance;
    if (space) {
      lastSpace = i;
      xAfterSpace = x;
    }
    i += n;
  }
  out.push_back(line.substr(start));
}

}  // namespace

std::vector<std::string_view> wrapWords(std::string_view text, float maxWidth,
                                        const std::function<float(std::string_view)>& advanceOf) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (maxWidth > 0)
      wrapLine(line, maxWidth, advanceOf, out);
    else
      out.push_back(line);
    if (end == text.size()) return out;
    start = end + 1;
  }
}

// Text

ImVec2 Text::measure(const Ctx& c, float) {
  return c.measureText(c.font(style_, size_), size_ * c.scale(), text_);
}

void Text::draw(const Ctx& c, Rect r) {
  drawText(c.font(style_, size_), size_ * c.scale(), r.min, Ctx::packed(color_), text_);
}

// Label

namespace {

// Layouts kept per label: at the natural width, the column's width and, in a scroll area, the
// width left beside its bar.
constexpr std::size_t keptLayouts = 3;

// The advance of one UTF-8 character, as ImGui measures it.
float advanceOf(const ImFont& font, float scale, std::string_view character) {
  unsigned int codepoint = static_cast<unsigned char>(character[0]);
  if (codepoint >= 0x80)
    ImTextCharFromUtf8(&codepoint, character.data(), character.data() + character.size());
  if (codepoint == '\r') return 0;
  const bool indexed = codepoint < static_cast<unsigned int>(font.IndexAdvanceX.Size);
  return (indexed ? font.IndexAdvanceX[static_cast<int>(codepoint)] : font.FallbackAdvanceX) *
         scale;
}

// Indices [first, last) of the lines, `step` apart from `top`, that reach into the current
// clip rectangle.
std::pair<std::size_t, std::size_t> visibleLines(float top, float step, std::size_t count) {
  auto* list = ImGui::GetWindowDrawList();
  const auto index = [&](float y) {
    const double i = std::floor((static_cast<double>(y) - top) / step);
    return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(count)));
  };
  return {index(list->GetClipRectMin().y), std::min(index(list->GetClipRectMax().y) + 1, count)};
}

}  // namespace

void Label::setText(std::string text) {
  text_ = std::move(text);
  layouts_.clear();  // they point into the old text
}

void Label::bind(BoundString& item) {
  item.listen([this](const std::string& value) { setText(value); });
}

const Label::Layout& Label::layout(const Ctx& c, float width) {
  ImFont* font = c.font(style_, textUnits(c));
  const float px = textPixels(c);
  const float maxWidth = wrapping_ == Wrapping::words && width > 0
                             ? std::max(width - 2 * c.size("innerPadding"), 1.0f)
                             : 0;
  const auto cached = std::find_if(layouts_.begin(), layouts_.end(), [&](const Layout& l) {
    return l.font == font && l.pixels == px && l.maxWidth == maxWidth;
  });
  if (cached != layouts_.end()) {
    std::rotate(cached, cached + 1, layouts_.end());
    return layouts_.back();
  }
  if (layouts_.size() == keptLayouts) layouts_.erase(layouts_.begin());
  const float scale = px / font->FontSize;
  Layout& l = layouts_.emplace_back(Layout{
      font, px, maxWidth,
      wrapWords(text_, maxWidth, [&](std::string_view ch) { return advanceOf(*font, scale, ch); }),
      0});
  if (wrapping_ == Wrapping::off) {
    for (const auto line : l.lines) l.widest = std::max(l.widest, c.measureText(font, px, line).x);
  }
  return l;
}

ImVec2 Label::measure(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, width);
  const auto n = static_cast<float>(l.lines.size());
  return {l.widest + 2 * pad, n * l.pixels + (n - 1) * c.size("lineSpacing") + 2 * pad};
}

void Label::draw(const Ctx& c, Rect r) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, r.width());
  const float top = r.min.y + pad;
  const float step = l.pixels + c.size("lineSpacing");
  const auto [first, last] = visibleLines(top, step, l.lines.size());
  for (std::size_t i = first; i < last; ++i) {
    drawText(l.font, l.pixels, {r.min.x + pad, top + step * static_cast<float>(i)},
             c.color("foreground"), l.lines[i]);
  }
}

// Separator

ImVec2 Separator::measure(const Ctx& c, float) {
  return {0, c.size("separator")};
}

void Separator::draw(const Ctx& c, Rect r) {
  ImGui::GetWindowDrawList()->AddRectFilled(r.min, r.max, c.color("separator"));
}

// Card

float Card::headerHeight(const Ctx& c) const {
  return c.size("innerPadding") + c.size("headingText") + c.size("text") + c.size("innerPadding");
}

ImVec2 Card::measure(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  const ImVec2 body = content_->measure(c, width > 0 ? width - 2 * pad : 0);
  const float titleWidth = c.measureText(c.font({.bold = true}, c.size("headingText") / c.scale()),
                                         c.size("headingText"), title_)
                               .x;
  const float subtitleWidth = c.measureText(c.font({}, textUnits(c)), textPixels(c), subtitle_).x;
  const float widest = std::max({titleWidth, subtitleWidth, body.x});
  return {widest + 2 * pad, headerHeight(c) + body.y + pad};
}

float Card::minimumHeight(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  return headerHeight(c) + content_->minimumHeight(c, width > 0 ? width - 2 * pad : 0) + pad;
}

void Card::draw(const Ctx& c, Rect r) {
  drawShadow(c, r);
  const float pad = c.size("innerPadding");
  const float heading = c.size("headingText");
  drawText(c.font({.bold = true}, heading / c.scale()), heading, {r.min.x + pad, r.min.y + pad},
           c.color("foreground"), title_);
  drawText(c.font({}, textUnits(c)), textPixels(c), {r.min.x + pad, r.min.y + pad + heading},
           c.color("foreground"), subtitle_);
  const float top = r.min.y + headerHeight(c);
  content_->place(c, {{r.min.x + pad, top}, {r.max.x - pad, r.max.y - pad}});
}

// Button

ImVec2 Button::measure(const Ctx& c, float) {
  const float pad = c.size("innerPadding");
  const float icon = iconName_.empty() ? 0 : c.size("iconInline") + c.size("padding");
  const float text = c.measureText(c.font({}, textUnits(c)), textPixels(c), caption_).x;
  return {2 * pad + icon + text, 2 * pad + std::max(textPixels(c), c.size("iconInline"))};
}

ImU32 Button::fill(const Ctx& c, bool hovered, bool focused) const {
  Rgba base = !enabled_         ? c.rgba("disabledButton")
              : highImportance_ ? c.rgba("primary")
                                : c.rgba("button");
  if (hovered) return composite(base, c.rgba("hover"));
  if (focused) return composite(base, c.rgba("focus"));
  return Ctx::packed(base);
}

void Button::draw(const Ctx& c, Rect r) {
  const Interaction in = interact(this, r, enabled_);
  if (in.clicked) {
    ripple_.start();
    if (onTapped_) onTapped_();
  }
  auto* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(r.min, r.max, fill(c, in.hovered, in.focused), c.size("inputRadius"));

  const ImU32 ink = !enabled_         ? c.color("disabled")
                    : highImportance_ ? c.color("foregroundOnPrimary")
                                      : c.color("foreground");
  ripple_.draw(c, r);
  const ImVec2 natural = measure(c, 0);
  const float pad = c.size("innerPadding");
  float x = r.min.x + (r.width() - natural.x) / 2 + pad;
  if (!iconName_.empty()) {
    const float iconPx = c.size("iconInline");
    drawText(c.iconFont(), iconPx, {x, r.center().y - iconPx / 2}, ink, utf8(c.icon(iconName_)));
    x += iconPx + c.size("padding");
  }
  drawText(c.font({}, textUnits(c)), textPixels(c), {x, r.center().y - textPixels(c) / 2}, ink,
           caption_);
}

// Select

void Select::setSelected(const std::string& text) {
  if (std::find(options_.begin(), options_.end(), text) == options_.end()) return;
  selected_ = text;
  if (onChanged_) onChanged_(text);
}

ImVec2 Select::measure(const Ctx& c, float) {
  const float pad = c.size("innerPadding");
  const float text = c.measureText(c.font({}, textUnits(c)), textPixels(c), placeholder_).x;
  return {2 * pad + text + c.size("padding") + c.size("iconInline"),
          2 * pad + std::max(textPixels(c), c.size("iconInline"))};
}

void Select::draw(const Ctx& c, Rect r) {
  const Interaction in = interact(this, r, true);
  if (in.clicked) {
    popupOpen_ = true;
    ripple_.start();
  }
  const Rgba base = c.rgba("inputBackground");
  const ImU32 fill = in.hovered || popupOpen_ ? composite(base, c.rgba("hover"))
                     : in.focused             ? composite(base, c.rgba("focus"))
                                              : Ctx::packed(base);
  auto* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(r.min, r.max, fill, c.size("inputRadius"));
  ripple_.draw(c, r);

  const float pad = c.size("innerPadding");
  const float iconPx = c.size("iconInline");
  ImFont* font = c.font({}, textUnits(c));
  const std::string& shown = selected_.empty() ? placeholder_ : selected_;
  const float room = r.width() - 2 * pad - iconPx - c.size("padding");
  drawText(font, textPixels(c), {r.min.x + pad, r.center().y - textPixels(c) / 2},
           c.color("foreground"), elided(c, font, textPixels(c), shown, room));
  drawText(c.iconFont(), iconPx, {r.max.x - pad - iconPx, r.center().y - iconPx / 2},
           c.color("foreground"), utf8(c.icon("arrowDropDown")));
  if (popupOpen_) drawPopup(c, r);
}

void Select::drawPopup(const Ctx& c, Rect r) {
  ImGui::PushID(this);
  if (!ImGui::IsPopupOpen("##entries")) ImGui::OpenPopup("##entries");
  const float pad = c.size("innerPadding");
  const float rowHeight = textPixels(c) + 2 * pad;
  ImGui::SetNextWindowPos(ImVec2(r.min.x, r.max.y));
  ImGui::SetNextWindowSize(ImVec2(r.width(), rowHeight * static_cast<float>(options_.size())));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, c.color("menuBackground"));
  const bool open = ImGui::BeginPopup("##entries", ImGuiWindowFlags_NoMove);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (!open) {
    popupOpen_ = false;
    ImGui::PopID();
    return;
  }
  entryRects_.clear();
  ImFont* font = c.font({}, textUnits(c));
  std::string picked;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const float top = r.max.y + rowHeight * static_cast<float>(i);
    const Rect row{{r.min.x, top}, {r.max.x, top + rowHeight}};
    entryRects_.push_back(row);
    const Interaction in = interact(&options_[i], row, true);
    if (in.hovered || in.focused)
      ImGui::GetWindowDrawList()->AddRectFilled(row.min, row.max, c.color("focus"));
    drawText(font, textPixels(c), {row.min.x + pad, row.min.y + pad}, c.color("foreground"),
             options_[i]);
    if (in.clicked) picked = options_[i];
  }
  if (!picked.empty()) {
    ImGui::CloseCurrentPopup();
    popupOpen_ = false;
  }
  ImGui::EndPopup();
  ImGui::PopID();
  // Into the chooser's window, which is drawn beneath the list.
  drawShadow(c, {{r.min.x, r.max.y}, entryRects_.back().max});
  if (!picked.empty()) setSelected(picked);
}

// List

List::List(BoundStringList& items) {
  items.listen([this](const std::vector<std::string>& rows) {
    rows_ = rows;
    if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
  });
}

float List::rowHeight(const Ctx& c) const {
  return textPixels(c) + 2 * c.size("innerPadding");
}

ImVec2 List::measure(const Ctx& c, float) {
  ImFont* font = c.font({}, textUnits(c));
  float widest = 0;
  for (const auto& row : rows_)
    widest = std::max(widest, c.measureText(font, textPixels(c), row).x);
  const auto n = static_cast<float>(rows_.size());
  return {widest + 2 * c.size("innerPadding"),
          n * rowHeight(c) + std::max(n - 1, 0.0f) * c.size("separator")};
}

void List::draw(const Ctx& c, Rect r) {
  auto* list = ImGui::GetWindowDrawList();
  const float pad = c.size("innerPadding");
  const float step = rowHeight(c) + c.size("separator");
  ImFont* font = c.font({}, textUnits(c));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const float top = r.min.y + step * static_cast<float>(i);
    const Rect row{{r.min.x, top}, {r.max.x, top + rowHeight(c)}};
    const Interaction in = interact(&rows_[i], row, true);
    if (in.clicked) selected_ = static_cast<int>(i);
    const float radius = c.size("selectionRadius");
    if (selected_ == static_cast<int>(i))
      list->AddRectFilled(row.min, row.max, c.color("selection"), radius);
    else if (in.hovered)
      list->AddRectFilled(row.min, row.max, c.color("hover"), radius);
    drawText(font, textPixels(c), {row.min.x + pad, row.min.y + pad}, c.color("foreground"),
             rows_[i]);
    if (i + 1 < rows_.size()) {
      list->AddRectFilled({r.min.x, row.max.y}, {r.max.x, row.max.y + c.size("separator")},
                          c.color("separator"));
    }
  }
}

// VScroll

ImVec2 VScroll::measure(const Ctx& c, float width) {
  const ImVec2 content = content_->measure(c, width);
  return {content.x, sizing_ == Sizing::fixed ? height_ * c.scale() : content.y};
}

float VScroll::minimumHeight(const Ctx& c, float width) {
  return std::min(measure(c, width).y, height_ * c.scale());
}

void VScroll::draw(const Ctx& c, Rect r) {
  // Hot while the pointer is over the wide bar's strip, or drags what it grabbed there.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool overStrip = mouse.x >= r.max.x - c.size("scrollBar") && mouse.x < r.max.x &&
                         mouse.y >= r.min.y && mouse.y < r.max.y;
  barHot_ = overStrip || (barHot_ && ImGui::IsMouseDown(ImGuiMouseButton_Left));

  ImGui::SetCursorScreenPos(r.min);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg,
                        barHot_ ? c.color("scrollBarBackground") : IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, c.color("scrollBar"));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize,
                      barHot_ ? c.size("scrollBar") : c.size("scrollBarSmall"));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, c.size("scrollBarRadius"));
  ImGui::PushID(this);
  if (ImGui::BeginChild("##scroll", {r.width(), r.height()}, false)) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 size{width, std::max(content_->measure(c, width).y, r.height())};
    content_->place(c, {origin, {origin.x + size.x, origin.y + size.y}});
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(size);  // the scrollable extent
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(3);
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

void VBox::draw(const Ctx& c, Rect r) {
  const std::vector<float> heights = heightsWithin(c, r);
  float y = r.min.y;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    children_[i]->place(c, {{r.min.x, y}, {r.max.x, y + heights[i]}});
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

void HBox::draw(const Ctx& c, Rect r) {
  float x = r.min.x;
  for (const auto& child : children_) {
    const float w = child->measure(c, 0).x;
    child->place(c, {{x, r.min.y}, {x + w, r.max.y}});
    x += w + c.size("padding");
  }
}

// Border

ImVec2 Border::measure(const Ctx& c, float) {
  const ImVec2 l = left_->measure(c, 0), rr = right_->measure(c, 0);
  return {l.x + rr.x, std::max(l.y, rr.y)};
}

void Border::draw(const Ctx& c, Rect r) {
  const float lw = left_->measure(c, 0).x, rw = right_->measure(c, 0).x;
  left_->place(c, {r.min, {r.min.x + lw, r.max.y}});
  right_->place(c, {{r.max.x - rw, r.min.y}, r.max});
}

// Padded

ImVec2 Padded::measure(const Ctx& c, float width) {
  const float p = c.size("padding");
  const ImVec2 s = child_->measure(c, width > 0 ? width - 2 * p : 0);
  return {s.x + 2 * p, s.y + 2 * p};
}

float Padded::minimumHeight(const Ctx& c, float width) {
  const float p = c.size("padding");
  return child_->minimumHeight(c, width > 0 ? width - 2 * p : 0) + 2 * p;
}

void Padded::draw(const Ctx& c, Rect r) {
  const float p = c.size("padding");
  child_->place(c, {{r.min.x + p, r.min.y + p}, {r.max.x - p, r.max.y - p}});
}

}  // namespace kit
