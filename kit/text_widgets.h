#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/bound.h"
#include "kit/widget.h"

namespace kit {

// A single line of text with its own colour, size (units) and style; never wrapped.
class Text final : public Widget {
 public:
  Text(std::string text, Rgba color, float size, TextStyle style)
      : text_(std::move(text)), color_(color), size_(size), style_(style) {}
  void setText(std::string text) { text_ = std::move(text); }
  void setColor(Rgba color) { color_ = color; }
  const std::string& text() const { return text_; }
  Rgba color() const { return color_; }
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  std::string text_;
  Rgba color_;
  float size_;
  TextStyle style_;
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
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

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
};

// Splits `text` at line feeds and, when `maxWidth` > 0, wraps each line by words: at the last
// white space that still fits, or inside a word wider than the width. A line's width is the
// sum of its characters' advances (`advanceOf` gets one UTF-8 character), so one pass does.
std::vector<std::string_view> wrapWords(std::string_view text, float maxWidth,
                                        const std::function<float(std::string_view)>& advanceOf);

}  // namespace kit
