#include "kit/core/windows_reason.h"

#include <windows.h>

#include "kit/core/utf16_windows.h"

namespace kit {

std::string windowsReason(const char* call, unsigned long error) {
  wchar_t text[512] = {};
  DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               error, 0, text, 512, nullptr);
  // Its trailing line break is the system's, not the reason's.
  while (units > 0 && (text[units - 1] == L'\r' || text[units - 1] == L'\n')) --units;
  if (units == 0) return std::string(call) + ": Windows error " + std::to_string(error);
  return std::string(call) + ": " + fromUtf16(text, units);
}

}  // namespace kit
