#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "kit/core/windows_reason.h"

namespace kit {

// Closes a handle on every path out of a scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  // CreateFileW fails with INVALID_HANDLE_VALUE, CreateEventW with null.
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Closes now, for callers that must know whether the close failed.
  std::optional<std::string> close() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) return windowsReason("CloseHandle", GetLastError());
    return std::nullopt;
  }

 private:
  HANDLE h_;
};

}  // namespace kit
