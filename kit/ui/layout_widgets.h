#pragma once

#include <string>
#include <vector>

#include "kit/ui/scroll_bar.h"
#include "kit/ui/widget.h"

namespace kit {

class Separator final : public Widget {
 public:
  ImVec2 measure(const Ctx& c, float width) override;

 protected:
  void draw(Frame& f, Rect r) override;
};

// A titled panel with no fill of its own and a soft shadow along its edge.
class Card final : public Widget {
 public:
  Card(std::string title, std::string subtitle, WidgetPtr content)
      : title_(std::move(title)), subtitle_(std::move(subtitle)), content_(std::move(content)) {}
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;
  float minimumWidth(const Ctx& c) override;
  std::vector<Widget*> children() const override { return {content_.get()}; }

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  float headerHeight(const Ctx& c) const;
  std::string title_;
  std::string subtitle_;
  WidgetPtr content_;
};

// Scrolls its content vertically. Fixed, its natural height is `height` units; fitted, it is
// as tall as its content and gives way down to `height` units when its column runs short of
// room.
class VScroll final : public Widget {
 public:
  enum class Sizing { fixed, fitted };
  VScroll(WidgetPtr content, float height, Sizing sizing = Sizing::fixed)
      : content_(std::move(content)), height_(height), sizing_(sizing) {}
  // Where the bar's handle was drawn; empty while everything fits.
  const Rect& handle() const { return bar_.handle(); }
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;
  float minimumWidth(const Ctx& c) override { return content_->minimumWidth(c); }
  std::vector<Widget*> children() const override { return {content_.get()}; }

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  WidgetPtr content_;
  float height_;
  Sizing sizing_;
  ScrollBar bar_{ScrollBar::Axis::vertical};
};

// Children top to bottom, each at the full width and its natural height, "padding" apart.
// Short of room, the children that can give way shrink, each in proportion to what it can
// give.
class VBox final : public Widget {
 public:
  explicit VBox(std::vector<WidgetPtr> children) : children_(std::move(children)) {}
  ImVec2 measure(const Ctx& c, float width) override;
  float minimumHeight(const Ctx& c, float width) override;
  float minimumWidth(const Ctx& c) override;
  std::vector<Widget*> children() const override { return held(children_); }

 protected:
  void draw(Frame& f, Rect r) override;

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
  std::vector<Widget*> children() const override { return held(children_); }

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  std::vector<WidgetPtr> children_;
};

// One element at the left edge and one at the right, each at its natural width and the
// full height; the space between them takes any extra width.
class Border final : public Widget {
 public:
  Border(WidgetPtr left, WidgetPtr right) : left_(std::move(left)), right_(std::move(right)) {}
  ImVec2 measure(const Ctx& c, float width) override;
  std::vector<Widget*> children() const override { return {left_.get(), right_.get()}; }

 protected:
  void draw(Frame& f, Rect r) override;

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
  float minimumWidth(const Ctx& c) override;
  std::vector<Widget*> children() const override { return {child_.get()}; }

 protected:
  void draw(Frame& f, Rect r) override;

 private:
  WidgetPtr child_;
};

}  // namespace kit
