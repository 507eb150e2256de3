#pragma once

#include <functional>
#include <string>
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

// The "pressed" ripple that spreads from a control's centre when clicked and fades out.
class Ripple {
 public:
  void start() { startedAt_ = ImGui::GetTime(); }
  // Draws the ripple clipped to `r`, if one is running.
  void draw(const Ctx& c, Rect r);

 private:
  double startedAt_ = -1;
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

class Separator final : public Widget {
 public:
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;
};

// A titled panel with no fill of its own and a soft shadow along its edge.
class Card final : public Widget {
 public:
  Card(std::string title, std::string subtitle, WidgetPtr content)
      : title_(std::move(title)), subtitle_(std::move(subtitle)), content_(std::move(content)) {}
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  float headerHeight(const Ctx& c) const;
  std::string title_;
  std::string subtitle_;
  WidgetPtr content_;
};

// A button with an optional icon before its caption; high importance fills it with "primary".
class Button final : public Widget {
 public:
  Button(std::string caption, std::string iconName, std::function<void()> onTapped)
      : caption_(std::move(caption)),
        iconName_(std::move(iconName)),
        onTapped_(std::move(onTapped)) {}
  void setText(std::string caption) { caption_ = std::move(caption); }
  const std::string& text() const { return caption_; }
  void setHighImportance(bool high) { highImportance_ = high; }
  void enable() { enabled_ = true; }
  void disable() { enabled_ = false; }
  bool enabled() const { return enabled_; }
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  ImU32 fill(const Ctx& c, bool hovered, bool focused) const;
  std::string caption_;
  std::string iconName_;
  std::function<void()> onTapped_;
  bool highImportance_ = false;
  bool enabled_ = true;
  Ripple ripple_;
};

// A drop-down chooser with a placeholder. The handler runs on every pick, also of the entry
// already shown, and when the program selects an entry with setSelected. Its list closes on a
// pick, on Escape and on a press anywhere else, which still reaches what it pressed.
class Select final : public Widget {
 public:
  Select(std::vector<std::string> options, std::function<void(const std::string&)> onChanged)
      : options_(std::move(options)), onChanged_(std::move(onChanged)) {}
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  // Selects the entry equal to `text` and runs the handler; an unknown text changes nothing.
  void setSelected(const std::string& text);
  // The selected entry, or empty when the placeholder shows.
  const std::string& selected() const { return selected_; }
  // The text last drawn in the chooser, with its ellipsis if it was cut.
  const std::string& shownText() const { return shown_; }
  bool popupOpen() const { return open_; }
  // The entry of the open list that the keyboard or the pointer highlights.
  int highlighted() const { return highlighted_; }
  // Where entry `i` of the open list was drawn (tests click there).
  const Rect& entryRect(std::size_t i) const { return entryRects_.at(i); }
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  void openList();
  void pick(std::size_t i);
  void handleKeys(FocusChain& focus);
  void drawList(const Ctx& c, Rect r);
  std::vector<std::string> options_;
  std::function<void(const std::string&)> onChanged_;
  std::string placeholder_;
  std::string selected_;
  std::string shown_;
  bool open_ = false;
  int highlighted_ = 0;
  Rect listRect_;
  std::vector<Rect> entryRects_;
  Ripple ripple_;
};

// A list of text rows bound to a list item, separated by lines; the row under the pointer is
// highlighted and a click selects one row.
class List final : public Widget {
 public:
  explicit List(BoundStringList& items);
  const std::vector<std::string>& rows() const { return rows_; }
  int selectedRow() const { return selected_; }
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  float rowHeight(const Ctx& c) const;
  std::vector<std::string> rows_;
  int selected_ = -1;
};

// Scrolls its content vertically. Fixed, its natural height is `height` units; fitted, it is
// as tall as its content and gives way down to `height` units when its column runs short of
// room. The bar lies over the content's right edge: thin until the pointer is over it, and
// only then with its track.
class VScroll final : public Widget {
 public:
  enum class Sizing { fixed, fitted };
  VScroll(WidgetPtr content, float height, Sizing sizing = Sizing::fixed)
      : content_(std::move(content)), height_(height), sizing_(sizing) {}
  // Where the bar's handle was drawn; empty while everything fits.
  const Rect& handle() const { return handle_; }
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  void steerBar(const Ctx& c, Rect r, float contentHeight);
  void drawBar(const Ctx& c, Rect r);
  WidgetPtr content_;
  float height_;
  Sizing sizing_;
  bool barHot_ = false;
  float grab_ = 0;  // from the handle's top to the pointer that drags it
  Rect handle_;
};

// Children top to bottom, each at the full width and its natural height, "padding" apart.
// Short of room, the children that can give way shrink, each in proportion to what it can
// give.
class VBox final : public Widget {
 public:
  explicit VBox(std::vector<WidgetPtr> children) : children_(std::move(children)) {}
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  std::vector<float> heightsWithin(const Ctx& c, Rect r) const;
  float gaps(const Ctx& c) const;
  std::vector<WidgetPtr> children_;
};

// Children left to right at their natural widths, "padding" apart, at the full height.
class HBox final : public Widget {
 public:
  explicit HBox(std::vector<WidgetPtr> children) : children_(std::move(children)) {}
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  std::vector<WidgetPtr> children_;
};

// One element at the left edge and one at the right, each at its natural width and the
// full height; the space between them takes any extra width.
class Border final : public Widget {
 public:
  Border(WidgetPtr left, WidgetPtr right) : left_(std::move(left)), right_(std::move(right)) {}
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  WidgetPtr left_;
  WidgetPtr right_;
};

// Its child inset by "padding" on every side.
class Padded final : public Widget {
 public:
  explicit Padded(WidgetPtr child) : child_(std::move(child)) {}
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;

 protected:
  void draw(const Ctx& c, Rect r) override;

 private:
  WidgetPtr child_;
};

}  // namespace kit
