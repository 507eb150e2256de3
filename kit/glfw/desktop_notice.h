#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/png.h"

namespace kit {

// Desktop notifications in the application's name and with its icon, from the registered
// identity record. show may wait on the system's notification service, so it belongs on a
// worker thread, one at a time; remove runs at exit. When no service is there, nothing is
// shown and nothing reported.
class DesktopNotice {
 public:
  // `icon` is the identity's icon, decoded (none without one): the notices keep a small copy
  // where the system takes pixels; where it takes the PNG itself, it goes unused.
  explicit DesktopNotice(const std::optional<RgbaImage>& icon);
  ~DesktopNotice();
  DesktopNotice(const DesktopNotice&) = delete;
  DesktopNotice& operator=(const DesktopNotice&) = delete;

  // `summary` and `body` are plain text. True when the system took the notice.
  bool show(const std::string& summary, const std::string& body);
  // Takes away what the notices left on the desktop.
  void remove();

 private:
  struct System;  // the platform's side, in desktop_notice_linux.cpp or desktop_notice_windows.cpp
  std::unique_ptr<System> system_;
};

}  // namespace kit
