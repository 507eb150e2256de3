#pragma once

#include <string>

namespace kit {

// "call: the system's text for `error`" (a GetLastError, Winsock or DNS status code), or the
// code's number where the system has no text for it.
std::string windowsReason(const char* call, unsigned long error);

}  // namespace kit
