#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kit/core/job_queue.h"
#include "kit/core/preferences.h"
#include "kit/ui/theme.h"
#include "kit/ui/window.h"

namespace kit {

// Application-wide settings; the theme is installed here before any window exists.
class Settings {
 public:
  void setTheme(std::shared_ptr<const Theme> theme) { theme_ = std::move(theme); }
  const Theme& theme() const { return theme_ ? *theme_ : builtinTheme(); }

 private:
  std::shared_ptr<const Theme> theme_;
};

// The application object: its identifier, preference store, settings, one window and the
// UI thread's job queue. Created on the start-up thread, which becomes the UI thread; it
// lives until the process ends.
class Application {
 public:
  // Takes its identifier from the registered identity record (kit::setMetadata, called
  // first), so the two never differ; creates the preference store for it, loads it before
  // returning and watches its folder for other writers' changes, taken on the UI thread.
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const std::string& id() const { return id_; }
  Preferences& preferences() { return preferences_; }
  Settings& settings() { return settings_; }

  // The application's only window; quitting follows its close.
  Window& newWindow(std::string title);
  Window* window() const { return window_.get(); }

  // Queues `job` for the UI thread without waiting. Safe from any thread.
  void post(Job job) { jobs_.post(std::move(job)); }
  // Brings the window to the front, from the UI thread, without waiting. Safe from any thread.
  void raiseWindow() {
    post([this] {
      if (window_) window_->raise();
    });
  }
  JobQueue& jobs() { return jobs_; }

  // Has every later post rouse the event loop by calling `waker` on the posting thread. The
  // screen that runs the loop sets it once the loop is about to run; until then jobs simply
  // wait for its first turn. Safe from any thread.
  void wakeLoopWith(void (*waker)()) { waker_.store(waker); }

 private:
  void wakeLoop() const;
  std::string id_;
  // Before the store, whose folder watch posts jobs until it is destroyed.
  std::atomic<void (*)()> waker_{nullptr};
  JobQueue jobs_{[this] { wakeLoop(); }};
  Preferences preferences_;
  Settings settings_;
  std::unique_ptr<Window> window_;
};

}  // namespace kit
