#pragma once

#include <string>
#include <system_error>

namespace kit {

// "call: reason" for a system call that failed with `error` (an errno value).
inline std::string errnoReason(const char* call, int error) {
  return std::string(call) + ": " + std::generic_category().message(error);
}

}  // namespace kit
