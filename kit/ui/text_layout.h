#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/text.h"
#include "kit/ui/fonts.h"

// How text is measured and broken into lines: for the widgets, and for plain texts kept in
// lines.
namespace kit {

// Size of `text` in `font`, single line.
ImVec2 measureText(FontAt font, std::string_view text);

// The advance of each UTF-8 character in `font`, as ImGui draws it: what the wrapping below
// takes to lay out text in a font.
std::function<float(std::string_view)> advancesIn(FontAt font);

// Splits `text` at line feeds and, when `maxWidth` > 0, wraps each line by words: at the last
// white space that still fits, or inside a word wider than the width. A line's width is the
// sum of its characters' advances (`advanceOf` gets one UTF-8 character), so one pass does.
std::vector<std::string_view> wrapWords(std::string_view text, float maxWidth,
                                        const std::function<float(std::string_view)>& advanceOf);

// Wraps one line, which holds no line feed, by words as wrapWords does, its first line
// within `firstWidth` and the rest within `restWidth`: for continuations indented under it.
std::vector<std::string_view> wrapHanging(std::string_view line, float firstWidth, float restWidth,
                                          const std::function<float(std::string_view)>& advanceOf);

// Splits `text` after each `separator` where a line would grow wider than `maxWidth`: see
// SeparatedLine. `advanceOf` gets one UTF-8 character.
std::vector<std::string_view> wrapAtSeparators(
    std::string_view text, std::string_view separator, float maxWidth,
    const std::function<float(std::string_view)>& advanceOf);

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
  // The item, counted from 0 across the whole text, that laid-out line `line` shows `x`
  // from its start in `font`; an item reaches halfway into the separators beside it. None
  // past the line's last item or below the last line.
  std::optional<std::size_t> itemAt(FontAt font, std::size_t line, float x) const;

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

}  // namespace kit
