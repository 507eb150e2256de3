#pragma once

#include "kit/ui/widget.h"

namespace kit {

// A scroll bar over the right edge (vertical) or the bottom edge (horizontal) of the
// visible part `r` of the current ImGui window, which scrolls: thin until the pointer is over
// it, and only then with its track. steer goes before the content, so that the bar and not
// what lies under it takes the pointer; draw goes after it.
class ScrollBar {
 public:
  enum class Axis { horizontal, vertical };
  explicit ScrollBar(Axis axis) : axis_(axis) {}
  // For content `length` pixels long along the axis; no bar when it is no longer than `r`.
  void steer(const Ctx& c, Rect r, float length);
  void draw(const Ctx& c, Rect r) const;
  // Where the handle was drawn; empty while everything fits.
  const Rect& handle() const { return handle_; }

 private:
  Axis axis_;
  bool hot_ = false;
  float grab_ = 0;  // from the handle's start to the pointer that drags it
  Rect handle_;
};

}  // namespace kit
