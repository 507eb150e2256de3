#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/bound.h"
#include "kit/ui/widget.h"

namespace kit {

// Items joined by a separator, as one line of text, laid out for one font and width at a
// time: whole when it fits, else broken after separators (the separator's trailing spaces
// dropped), never inside an item. An item wider than the width keeps a line of its own.
class SeparatedLine {
 public:
  // Without a separator the text is never broken.
  SeparatedLine(std::string text, std::string separator)
      : text_(std::move(text)), separator_(std::move(separator)) {}
  SeparatedLine(const SeparatedLine&) = delete;  // its lines point into its own text
  SeparatedLine& operator=(const SeparatedLine&) = delete;
  void setText(std::string text);
  const std::string& text() const { return text_; }
  // On one line.
  float width(FontAt font);
  // The narrowest it can be laid out in: its widest item.
  float widestItem(FontAt font);
  const std::vector<std::string_view>& lines(FontAt font, float maxWidth);
  // The lines last laid out: after a frame, those drawn.
  const std::vector<std::string_view>& laidOut() const { return lines_; }

 private:
  void use(FontAt font);
  std::string text_;
  std::string separator_;
  FontAt font_{};  // what the figures below are for
  float width_ = -1;
  float widestItem_ = -1;
  float linesWidth_ = -1;  // what lines_ were laid out for
  std::vector<std::string_view> lines_;
};

// Text with its own colour, size (units) and style: one line, unless it has a separator and
// is given less than its natural width, when it breaks after separators into lines set apart
// by "lineSpacing" (see SeparatedLine).
class Text final : public Widget {
 public:
  Text(std::string text, Rgba color, float size, TextStyle style, std::string separator = {})
      : line_(std::move(text), std::move(separator)), color_(color), size_(size), style_(style) {}
  void setText(std::string text) { line_.setText(std::move(text)); }
  void setColor(Rgba color) { color_ = color; }
  // Shown when the pointer rests on the text; an empty text shows none.
  void setTooltip(std::function<std::string()> text) { tooltip_ = std::move(text); }
  const std::string& text() const { return line_.text(); }
  // The lines last drawn.
  const std::vector<std::string_view>& shownLines() const { return line_.laidOut(); }
  Rgba color() const { return color_; }
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumWidth(const Ctx& c) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  bool pointerOnText(const Ctx& c, Rect r);
  SeparatedLine line_;
  Rgba color_;
  float size_;
  TextStyle style_;
  std::function<std::string()> tooltip_;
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

// Splits `text` after each `separator` where a line would grow wider than `maxWidth`: see
// SeparatedLine. `advanceOf` gets one UTF-8 character.
std::vector<std::string_view> wrapAtSeparators(
    std::string_view text, std::string_view separator, float maxWidth,
    const std::function<float(std::string_view)>& advanceOf);

// Splits `text` at line feeds and, when `maxWidth` > 0, wraps each line by words: at the last
// white space that still fits, or inside a word wider than the width. A line's width is the
// sum of its characters' advances (`advanceOf` gets one UTF-8 character), so one pass does.
std::vector<std::string_view> wrapWords(std::string_view text, float maxWidth,
                                        const std::function<float(std::string_view)>& advanceOf);

}  // namespace kit
