#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kit/ui/widget.h"
#include "kit/ui/window.h"

// Every widget of type T in the tree under `root`, root included, in drawing order.
template <typename T>
std::vector<T*> widgetsOf(kit::Widget& root) {
  std::vector<T*> found;
  if (auto* widget = dynamic_cast<T*>(&root)) found.push_back(widget);
  for (kit::Widget* child : root.children()) {
    for (T* widget : widgetsOf<T>(*child)) found.push_back(widget);
  }
  return found;
}

// The window's one widget of type T; the test fails unless there is exactly one.
template <typename T>
T& onlyWidget(const kit::Window& window) {
  const std::vector<T*> found = widgetsOf<T>(*window.content());
  EXPECT_EQ(found.size(), 1u) << "widgets of the type asked for";
  return *found.at(0);  // none: the test ends with the exception
}
