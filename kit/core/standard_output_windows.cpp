/*
 * Asks the standard output handle for a console mode to choose the route: UTF-16 through
 * WriteConsoleW when that succeeds, stdio when it fails, as it does for a file or a pipe.
 */
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "kit/core/errno_reason.h"
#include "kit/core/standard_output.h"
#include "kit/core/utf16_windows.h"
#include "kit/core/windows_reason.h"

namespace kit {

std::optional<std::string> writeStandardOutput(std::string_view text) {
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // A console shows bytes in its own code page; its characters it shows as they are.
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    const auto wide = toUtf16(std::string(text));
    if (!wide) return "the text holds a NUL";
    DWORD written = 0;
    if (!WriteConsoleW(console, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr))
      return windowsReason("WriteConsoleW", GetLastError());
    return std::nullopt;
  }
  // The flush brings out errors that a buffered fwrite would not have met yet.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return errnoReason("write", errno);
  return std::nullopt;
}

}  // namespace kit
