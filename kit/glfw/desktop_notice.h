#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "kit/core/latest_worker.h"

namespace kit {

// The platform's notices, with the application's icon from the registered identity record: one
// notice per tag, which each show of that tag replaces in place. show may wait on the
// system's notification service, within bounds (the session bus, for a few seconds to connect
// and its own timeout for each call); remove runs at exit. When no service takes the notice,
// nothing is shown and nothing reported.
class NativeNotice {
 public:
  // The notices show the registered identity's icon. `displayName` is the name they show, as
  // the desktop's menus name the program, where the system takes one (Linux desktops name them
  // after the desktop entry instead).
  explicit NativeNotice(std::string displayName);
  ~NativeNotice();
  NativeNotice(const NativeNotice&) = delete;
  NativeNotice& operator=(const NativeNotice&) = delete;

  // `summary` and `body` are plain text; a notice of another `tag` is left as it is. True
  // when the system took the notice. One thread at a time.
  bool show(int tag, const std::string& summary, const std::string& body);
  // Takes away what the notice left on the desktop.
  void remove();
  // What a click on the notice, or on the icon it came from, does: run on a thread of the
  // notice's own, never where the desktop reports no clicks. Set before the first show.
  void setOnActivated(std::function<void()> activated);

 private:
  struct System;  // the platform's side, in desktop_notice_linux.cpp or desktop_notice_windows.cpp
  std::unique_ptr<System> system_;
};

// The desktop notice as the program uses it: a notification service that never answers costs
// notices, never the caller's time. show hands the notice to a thread of the notice's own and
// returns at once; one handed over while another of its tag waits replaces it, while those of
// other tags are all delivered, so that two notices due at once both reach the desktop. Tags
// from 0 up are the caller's.
class DesktopNotice {
 public:
  explicit DesktopNotice(std::string displayName) : native_(std::move(displayName)) {}

  // Safe from any thread.
  void show(int tag, std::string summary, std::string body) {
    worker_.submit(tag, [this, tag, summary = std::move(summary), body = std::move(body)] {
      native_.show(tag, summary, body);
    });
  }
  // Shows the notice, under a tag of its own, and returns once the system has taken it, or
  // failed to, or `limit` has passed: for a notice that must reach the user before the
  // program ends.
  void showWithin(std::string summary, std::string body, std::chrono::milliseconds limit) {
    auto delivered = std::make_shared<std::promise<void>>();
    std::future<void> done = delivered->get_future();
    worker_.submit(lastWordTag,
                   [this, delivered, summary = std::move(summary), body = std::move(body)] {
                     native_.show(lastWordTag, summary, body);
                     delivered->set_value();
                   });
    // A notice handed over later, while this one still waits, lets go of it unkept, which
    // ends the wait too.
    done.wait_for(limit);
  }
  // At exit, from the thread that ends the program.
  void remove() { native_.remove(); }
  // As NativeNotice::setOnActivated, before the first show.
  void setOnActivated(std::function<void()> activated) {
    native_.setOnActivated(std::move(activated));
  }

 private:
  static constexpr int lastWordTag = -1;  // showWithin's
  NativeNotice native_;
  // Last, so that it goes first: its thread uses the native notice.
  LatestPerKeyWorker worker_;
};

}  // namespace kit
