#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/widget.h"

namespace kit {

// Keys that window shortcuts use beyond ImGui's own named keys; each screen tells its surface
// which of its key codes they are.
enum class ShortcutKey { f5, r, count };

// A key pressed with Ctrl, or with neither Ctrl nor Alt.
struct Shortcut {
  ShortcutKey key;
  bool ctrl = false;
};

// The application's one window: a title, a start size in units, content and a close hook.
// Its minimum size follows its content. UI thread only, but for focused().
class Window {
 public:
  explicit Window(std::string title) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  void setContent(WidgetPtr content) { content_ = std::move(content); }
  const WidgetPtr& content() const { return content_; }
  void resize(ImVec2 units) { size_ = units; }
  ImVec2 size() const { return size_; }
  // Runs once when the user has closed the window, before it is torn down.
  void setOnClosed(std::function<void()> hook) { onClosed_ = std::move(hook); }
  void closed() const {
    if (onClosed_) onClosed_();
  }
  // What Ctrl+C puts on the clipboard; nothing is copied without it.
  void setOnCopy(std::function<std::string()> text) { onCopy_ = std::move(text); }
  const std::function<std::string()>& onCopy() const { return onCopy_; }
  // Brings the window to the front, as the screen showing it does (nothing before it shows).
  void raise() const {
    if (raiser_) raiser_();
  }
  void setRaiser(std::function<void()> raiser) { raiser_ = std::move(raiser); }
  // Runs `action` when `shortcut` is pressed while the window has the keyboard.
  void addShortcut(Shortcut shortcut, std::function<void()> action) {
    shortcuts_.emplace_back(shortcut, std::move(action));
  }
  const std::vector<std::pair<Shortcut, std::function<void()>>>& shortcuts() const {
    return shortcuts_;
  }
  // Whether the window has the keyboard focus, as the screen last reported. Safe from any
  // thread.
  bool focused() const { return focused_.load(); }
  void setFocused(bool focused) { focused_.store(focused); }

 private:
  std::string title_;
  WidgetPtr content_;
  ImVec2 size_{400, 300};
  std::function<void()> onClosed_;
  std::function<std::string()> onCopy_;
  std::function<void()> raiser_;
  std::vector<std::pair<Shortcut, std::function<void()>>> shortcuts_;
  std::atomic<bool> focused_{false};
};

}  // namespace kit
