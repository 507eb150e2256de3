#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/bound.h"
#include "kit/ui/scroll_bar.h"
#include "kit/ui/text_layout.h"
#include "kit/ui/widget.h"

namespace kit {

// The "pressed" ripple that spreads from a control's centre when clicked and fades out.
class Ripple {
 public:
  void start() { startedAt_ = ImGui::GetTime(); }
  // Draws the ripple clipped to `r`, if one is running.
  void draw(Frame& f, Rect r);

 private:
  double startedAt_ = -1;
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
  // Show `caption`'s value and follow `enabled`'s from now on.
  void bind(BoundString& caption);
  void bindEnabled(Bound<bool>& enabled);
  // What a click does (the ripple and the handler), as from a shortcut; nothing while disabled.
  // During a frame.
  void tap();
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(Frame& f, Rect r) override;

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
  // Where entry `i` of the open list was drawn, scrolled (tests click there).
  const Rect& entryRect(std::size_t i) const { return entryRects_.at(i); }
  // The open list's visible part.
  const Rect& listRect() const { return listRect_; }
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  void openList();
  void pick(std::size_t i);
  void handleKeys(FocusChain& focus);
  Rect listPlace(Rect r, float rowHeight) const;
  void revealRow(const Rect& row) const;
  void drawList(const Ctx& c, Rect r);
  std::vector<std::string> options_;
  std::function<void(const std::string&)> onChanged_;
  std::string placeholder_;
  std::string selected_;
  std::string shown_;
  bool open_ = false;
  int highlighted_ = 0;
  bool revealHighlight_ = false;  // the highlighted entry still has to be scrolled into view
  Rect listRect_;                 // the open list's visible part
  std::vector<Rect> entryRects_;
  ScrollBar bar_{ScrollBar::Axis::vertical};
  Ripple ripple_;
};

// A list of text rows bound to a list item, separated by lines; the row under the pointer is
// highlighted and a click selects one row. With a separator, a row wider than the list breaks
// after separators (see SeparatedLine).
//
// The selection stays with its entry when rows come or go around it, and ends when its entry
// leaves. A click on the selected row or on the space below the rows clears it, and so does
// Escape unless the focused control uses it. Tab focuses the list; then the arrows move the
// selection. Draw it after the controls that use Escape.
class List final : public Widget {
 public:
  explicit List(BoundStringList& items, std::string separator = {});
  // Shown when the pointer rests on row i; an empty text shows none.
  void setRowTooltip(std::function<std::string(std::size_t)> text) {
    rowTooltip_ = std::move(text);
  }
  std::vector<std::string> rows() const;
  // The lines of row `i` last drawn.
  const std::vector<std::string_view>& shownLines(std::size_t i) const {
    return rows_.at(i).laidOut();
  }
  // The selected row, or -1.
  int selectedRow() const { return selected_; }
  // The row highlighted under the pointer in the last frame, or -1.
  int hoveredRow() const { return hovered_; }
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumWidth(const Ctx& c) override;

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  float rowHeight(const Ctx& c, SeparatedLine& row, float width) const;
  void handleKeys(FocusChain& focus);
  void select(int row);
  std::string separator_;
  std::deque<SeparatedLine> rows_;  // never moved: their lines point into them
  int selected_ = -1;
  bool revealSelected_ = false;  // the keyboard moved the selection: scroll it into view
  int hovered_ = -1;
  std::function<std::string(std::size_t)> rowTooltip_;
};

}  // namespace kit
