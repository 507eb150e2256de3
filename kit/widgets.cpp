#include "kit/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kit {
namespace {

// The theme's "text" size in the face of `style`.
FontAt textFont(const Ctx& c, TextStyle style = {}) {
  return c.font(style, c.size("text") / c.scale());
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
void drawText(FontAt font, ImVec2 pos, ImU32 color, std::string_view text) {
  auto* list = ImGui::GetWindowDrawList();
  // With the glyph across the edge.
  const float room = list->GetClipRectMax().x - pos.x + font.lineHeight;
  if (room <= 0) return;
  const char* end = text.data() + text.size();
  font.font->CalcTextSizeA(font.lineHeight, room, 0, text.data(), end, &end);
  list->AddText(font.font, font.lineHeight, pos, color, text.data(), end);
}

// The theme's icon `name` at the "iconInline" size, its glyph's box centred on `centre`.
void drawIcon(const Ctx& c, std::string_view name, ImVec2 centre, ImU32 color) {
  const FontAt font = c.iconFont(c.size("iconInline") / c.scale());
  const char32_t codepoint = c.icon(name);
  const ImFontGlyph* glyph = font.font->FindGlyph(static_cast<ImWchar>(codepoint));
  if (!glyph) return;
  const float k = font.lineHeight / font.font->FontSize;
  const ImVec2 pos{centre.x - (glyph->X0 + glyph->X1) / 2 * k,
                   centre.y - (glyph->Y0 + glyph->Y1) / 2 * k};
  drawText(font, pos, color, utf8(codepoint));
}

// `r` with its edges on whole pixels, so that what is drawn in it and a window laid over it
// round the same way.
Rect snapped(Rect r) {
  return {{std::round(r.min.x), std::round(r.min.y)}, {std::round(r.max.x), std::round(r.max.y)}};
}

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
  if (Ctx::measureText(font, text).x <= maxWidth + slack) return text;
  std::string cut = text;
  while (!cut.empty() && Ctx::measureText(font, cut + "…").x > maxWidth + slack) popCharacter(cut);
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
  result.hovered = enabled && ImGui::IsItemHovered();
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

ImVec2 Ctx::measureText(FontAt font, std::string_view text) {
  return font.font->CalcTextSizeA(font.lineHeight, FLT_MAX, 0, text.data(),
                                  text.data() + text.size());
}

// FocusChain

void FocusChain::beginFrame() {
  pressed_ = 0;
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(keys[i]))) pressed_ |= 1u << i;
  }
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) shown_ = false;
  order_.clear();
}

bool FocusChain::take(const void* id) {
  order_.push_back(id);
  return focused_ == id;
}

void FocusChain::give(const void* id) {
  focused_ = id;
}

bool FocusChain::use(ImGuiKey key) {
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (keys[i] == key && (pressed_ & (1u << i))) {
      pressed_ &= ~(1u << i);
      return true;
    }
  }
  return false;
}

void FocusChain::endFrame() {
  if (use(ImGuiKey_Tab))
    move(ImGui::GetIO().KeyShift ? -1 : 1, true);
  else if (use(ImGuiKey_RightArrow) || use(ImGuiKey_DownArrow))
    move(1, false);
  else if (use(ImGuiKey_LeftArrow) || use(ImGuiKey_UpArrow))
    move(-1, false);
}

void FocusChain::move(int step, bool wrap) {
  shown_ = true;
  if (order_.empty()) return;
  const int n = static_cast<int>(order_.size());
  const auto at = std::find(order_.begin(), order_.end(), focused_);
  int next = step > 0 ? 0 : n - 1;  // nothing focused yet: the first or the last
  if (at != order_.end()) {
    next = static_cast<int>(at - order_.begin()) + step;
    next = wrap ? (next + n) % n : std::clamp(next, 0, n - 1);
  }
  focused_ = order_[static_cast<std::size_t>(next)];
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
  return Ctx::measureText(c.font(style_, size_), text_);
}

void Text::draw(const Ctx& c, Rect r) {
  drawText(c.font(style_, size_), r.min, Ctx::packed(color_), text_);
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

// Height of `lines` lines of `font` set apart by "lineSpacing", with the label's inset.
float labelHeight(const Ctx& c, FontAt font, std::size_t lines) {
  const auto n = static_cast<float>(lines);
  return n * font.lineHeight + (n - 1) * c.size("lineSpacing") + 2 * c.size("innerPadding");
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
  const FontAt font = textFont(c, style_);
  const float maxWidth = wrapping_ == Wrapping::words && width > 0
                             ? std::max(width - 2 * c.size("innerPadding"), 1.0f)
                             : 0;
  const auto cached = std::find_if(layouts_.begin(), layouts_.end(), [&](const Layout& l) {
    return l.font.font == font.font && l.font.lineHeight == font.lineHeight &&
           l.maxWidth == maxWidth;
  });
  if (cached != layouts_.end()) {
    std::rotate(cached, cached + 1, layouts_.end());
    return layouts_.back();
  }
  if (layouts_.size() == keptLayouts) layouts_.erase(layouts_.begin());
  const float scale = font.lineHeight / font.font->FontSize;
  Layout& l = layouts_.emplace_back(
      Layout{font, maxWidth,
             wrapWords(text_, maxWidth,
                       [&](std::string_view ch) { return advanceOf(*font.font, scale, ch); }),
             0});
  if (wrapping_ == Wrapping::off) {
    for (const auto line : l.lines) l.widest = std::max(l.widest, Ctx::measureText(font, line).x);
  }
  return l;
}

ImVec2 Label::measure(const Ctx& c, float width) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, width);
  return {l.widest + 2 * pad, labelHeight(c, l.font, l.lines.size())};
}

void Label::draw(const Ctx& c, Rect r) {
  const float pad = c.size("innerPadding");
  const Layout& l = layout(c, r.width());
  // Given more height than it needs (beside a taller control), it centres its lines.
  const float natural = labelHeight(c, l.font, l.lines.size());
  const float top = r.min.y + pad + std::max(r.height() - natural, 0.0f) / 2;
  const float step = l.font.lineHeight + c.size("lineSpacing");
  const auto [first, last] = visibleLines(top, step, l.lines.size());
  for (std::size_t i = first; i < last; ++i) {
    drawText(l.font, {r.min.x + pad, top + step * static_cast<float>(i)}, c.color("foreground"),
             l.lines[i]);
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
  const float titleWidth = Ctx::measureText(titleFont(c), title_).x;
  const float subtitleWidth = Ctx::measureText(textFont(c), subtitle_).x;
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
  const FontAt title = titleFont(c);
  drawText(title, {r.min.x + pad, r.min.y + pad}, c.color("foreground"), title_);
  drawText(textFont(c), {r.min.x + pad, r.min.y + pad + title.lineHeight}, c.color("foreground"),
           subtitle_);
  const float top = r.min.y + headerHeight(c);
  content_->place(c, {{r.min.x + pad, top}, {r.max.x - pad, r.max.y - pad}});
}

// Button

namespace {
// Height of a control holding one line of text and an inline icon.
float controlHeight(const Ctx& c) {
  return std::ceil(2 * c.size("innerPadding") +
                   std::max(textFont(c).lineHeight, c.size("iconInline")));
}

bool activationKey(FocusChain& focus) {
  return focus.use(ImGuiKey_Space) || focus.use(ImGuiKey_Enter) || focus.use(ImGuiKey_KeyPadEnter);
}
}  // namespace

ImVec2 Button::measure(const Ctx& c, float) {
  const float pad = c.size("innerPadding");
  const float icon = iconName_.empty() ? 0 : c.size("iconInline") + c.size("padding");
  const float text = Ctx::measureText(textFont(c), caption_).x;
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

void Button::draw(const Ctx& c, Rect placed) {
  const Rect r = snapped(placed);
  FocusChain& focus = c.focus();
  const bool focused = focus.take(this);
  const Interaction in = interact(this, r, enabled_);
  if (in.clicked) focus.give(this);
  const bool keyed = focused && enabled_ && activationKey(focus);
  if (in.clicked || keyed) {
    ripple_.start();
    if (onTapped_) onTapped_();
  }
  auto* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(r.min, r.max, fill(c, in.hovered, focused && enabled_ && focus.shown()),
                      c.size("inputRadius"));

  const ImU32 ink = !enabled_         ? c.color("disabled")
                    : highImportance_ ? c.color("foregroundOnPrimary")
                                      : c.color("foreground");
  ripple_.draw(c, r);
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
  float text = Ctx::measureText(font, placeholder_).x;
  for (const auto& option : options_) text = std::max(text, Ctx::measureText(font, option).x);
  return {std::ceil(2 * pad + text + c.size("padding") + c.size("iconInline")), controlHeight(c)};
}

void Select::openList() {
  open_ = true;
  const auto at = std::find(options_.begin(), options_.end(), selected_);
  highlighted_ = at == options_.end() ? 0 : static_cast<int>(at - options_.begin());
}

void Select::pick(std::size_t i) {
  open_ = false;
  setSelected(options_.at(i));
}

// Space or Enter opens the list; in it the arrows move the highlight, Space or Enter picks
// and Escape closes. Tab closes it and moves on.
void Select::handleKeys(FocusChain& focus) {
  if (!open_) {
    if (activationKey(focus)) openList();
    return;
  }
  const int last = static_cast<int>(options_.size()) - 1;
  if (focus.use(ImGuiKey_DownArrow)) highlighted_ = std::min(highlighted_ + 1, last);
  if (focus.use(ImGuiKey_UpArrow)) highlighted_ = std::max(highlighted_ - 1, 0);
  focus.use(ImGuiKey_LeftArrow);  // the list keeps focus while it is open
  focus.use(ImGuiKey_RightArrow);
  if (focus.use(ImGuiKey_Escape)) {
    open_ = false;
  } else if (activationKey(focus)) {
    pick(static_cast<std::size_t>(highlighted_));
  } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) {
    open_ = false;
  }
}

void Select::draw(const Ctx& c, Rect placed) {
  const Rect r = snapped(placed);
  FocusChain& focus = c.focus();
  const bool focused = focus.take(this);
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
  ripple_.draw(c, r);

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

// The list is a window of its own over the content: the content under it takes no pointer
// input, while a press anywhere else still reaches its target after closing the list.
void Select::drawList(const Ctx& c, Rect r) {
  const float pad = c.size("innerPadding");
  const FontAt font = textFont(c);
  const float rowHeight = std::round(font.lineHeight + 2 * pad);
  listRect_ = {{r.min.x, r.max.y},
               {r.max.x, r.max.y + rowHeight * static_cast<float>(options_.size())}};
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
  entryRects_.clear();
  const bool pointerMoved = ImGui::GetIO().MouseDelta.x != 0 || ImGui::GetIO().MouseDelta.y != 0;
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const float top = listRect_.min.y + rowHeight * static_cast<float>(i);
    const Rect row{{r.min.x, top}, {r.max.x, top + rowHeight}};
    entryRects_.push_back(row);
    const Interaction in = interact(&options_[i], row, true);
    if (in.hovered && pointerMoved) highlighted_ = static_cast<int>(i);
    if (highlighted_ == static_cast<int>(i))
      ImGui::GetWindowDrawList()->AddRectFilled(row.min, row.max, c.color("focus"));
    drawText(font, {row.min.x + pad, row.min.y + pad}, c.color("foreground"), options_[i]);
    if (in.clicked) picked = i;
  }
  ImGui::End();
  // Into the chooser's window, which is drawn beneath the list.
  drawShadow(c, listRect_);
  if (picked) pick(*picked);
}

// List

List::List(BoundStringList& items) {
  items.listen([this](const std::vector<std::string>& rows) {
    rows_ = rows;
    if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
  });
}

float List::rowHeight(const Ctx& c) const {
  return textFont(c).lineHeight + 2 * c.size("innerPadding");
}

ImVec2 List::measure(const Ctx& c, float) {
  const FontAt font = textFont(c);
  float widest = 0;
  for (const auto& row : rows_) widest = std::max(widest, Ctx::measureText(font, row).x);
  const auto n = static_cast<float>(rows_.size());
  return {widest + 2 * c.size("innerPadding"),
          n * rowHeight(c) + std::max(n - 1, 0.0f) * c.size("separator")};
}

void List::draw(const Ctx& c, Rect r) {
  auto* list = ImGui::GetWindowDrawList();
  const float pad = c.size("innerPadding");
  const float step = rowHeight(c) + c.size("separator");
  const FontAt font = textFont(c);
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
    drawText(font, {row.min.x + pad, row.min.y + pad}, c.color("foreground"), rows_[i]);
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
    const float range = contentHeight - r.height();
    if (range > 0)
      steerBar(c, r, contentHeight);
    else
      handle_ = {};
    content_->place(c, {origin, {origin.x + r.width(), origin.y + contentHeight}});
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({r.width(), contentHeight});  // the scrollable extent
    if (range > 0) drawBar(c, r);
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

// Hot while the pointer is over the wide bar's strip or drags the handle. A press on the
// strip grabs the handle, or centres it on the pointer when it falls outside it. Goes before
// the content, so that the strip and not the row under it takes the pointer. A drag scrolls
// from the next frame on.
void VScroll::steerBar(const Ctx& c, Rect r, float contentHeight) {
  const float range = contentHeight - r.height();
  const float scroll = std::clamp(ImGui::GetScrollY(), 0.0f, range);
  const float handleHeight =
      std::clamp(r.height() * r.height() / contentHeight, 2 * c.size("scrollBar"), r.height());
  const float travel = r.height() - handleHeight;
  const Rect strip{{r.max.x - c.size("scrollBar"), r.min.y}, r.max};

  ImGui::SetCursorScreenPos(strip.min);
  ImGui::InvisibleButton("##bar", {strip.width(), strip.height()});
  const float pointer = ImGui::GetIO().MousePos.y;
  const float handleTop = r.min.y + travel * scroll / range;
  if (ImGui::IsItemActivated()) {
    const bool onHandle = pointer >= handleTop && pointer < handleTop + handleHeight;
    grab_ = onHandle ? pointer - handleTop : handleHeight / 2;
  }
  if (ImGui::IsItemActive() && travel > 0)
    ImGui::SetScrollY(std::clamp((pointer - grab_ - r.min.y) / travel * range, 0.0f, range));
  barHot_ = ImGui::IsItemHovered() || ImGui::IsItemActive();
  const float width = barHot_ ? c.size("scrollBar") : c.size("scrollBarSmall");
  handle_ = {{r.max.x - width, handleTop}, {r.max.x, handleTop + handleHeight}};
}

void VScroll::drawBar(const Ctx& c, Rect r) {
  auto* list = ImGui::GetWindowDrawList();
  const float radius = c.size("scrollBarRadius");
  if (barHot_) {
    list->AddRectFilled({handle_.min.x, r.min.y}, r.max, c.color("scrollBarBackground"), radius);
  }
  list->AddRectFilled(handle_.min, handle_.max, c.color("scrollBar"), radius);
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
