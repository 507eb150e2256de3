#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/bound.h"
#include "kit/ui/text_layout.h"
#include "kit/ui/widget.h"

namespace kit {

// Text with its own colour, size (units) and style: one line, unless it has a separator and
// is given less than its natural width, when it breaks after separators into lines set apart
// by "lineSpacing" (see SeparatedLine).
class Text final : public Widget {
 public:
  Text(std::string text, Rgba color, float size, TextStyle style, std::string separator = {})
      : line_(std::move(text), std::move(separator)), color_(color), size_(size), style_(style) {}
  void setText(std::string text) { line_.setText(std::move(text)); }
  void setColor(Rgba color) { color_ = color; }
  // Show `text`'s and `color`'s values from now on.
  void bind(BoundString& text);
  void bindColor(Bound<Rgba>& color);
  // Shown when the pointer rests on the text, given the item under the pointer (counted
  // from 0 across the text; none when it is on no item); an empty text shows none.
  using ItemTooltip = std::function<std::string(std::optional<std::size_t> item)>;
  void setTooltip(ItemTooltip text) { tooltip_ = std::move(text); }
  const std::string& text() const { return line_.text(); }
  // The lines last drawn.
  const std::vector<std::string_view>& shownLines() const { return line_.laidOut(); }
  Rgba color() const { return color_; }
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumWidth(const Ctx& c) override;

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  bool pointerOnText(const Ctx& c, Rect r);
  std::optional<std::size_t> itemUnderPointer(const Ctx& c, Rect r) const;
  SeparatedLine line_;
  Rgba color_;
  float size_;
  TextStyle style_;
  ItemTooltip tooltip_;
};

enum class Wrapping { off, words };

// Theme-coloured text at the "text" size, inset by "innerPadding"; lines set apart by
// "lineSpacing". With word wrapping it is as narrow as its inset and grows in height.
// Its lines are laid out once per text and width, and only the visible ones are drawn, so a
// text of many megabytes costs one pass when it is set and little per frame.
class Label final : public Widget {
 public:
  explicit Label(std::string text = {}, Wrapping wrapping = Wrapping::off, TextStyle style = {})
      : text_(std::move(text)), wrapping_(wrapping), style_(style) {}
  Label(const Label&) = delete;  // its layouts point into its own text
  Label& operator=(const Label&) = delete;
  void setText(std::string text);
  const std::string& text() const { return text_; }
  // Shows `item`'s value from now on.
  void bind(BoundString& item);
  // Shown when the pointer rests on the label's lines; an empty text shows none.
  void setTooltip(std::function<std::string()> text) { tooltip_ = std::move(text); }
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  struct Layout {
    FontAt font;
    float maxWidth;
    std::vector<std::string_view> lines;  // into text_
    float widest;                         // unwrapped labels only; 0 otherwise
  };
  const Layout& layout(const Ctx& c, float width);
  std::string text_;
  Wrapping wrapping_;
  TextStyle style_;
  std::vector<Layout> layouts_;  // of text_, most recently used last
  std::function<std::string()> tooltip_;
};

}  // namespace kit
