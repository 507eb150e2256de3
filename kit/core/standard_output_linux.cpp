/*
 * Writes through stdio and flushes in the same call, since a buffered write can succeed before the
 * system refuses the bytes.
 */
#include <cerrno>
#include <cstdio>

#include "kit/core/errno_reason.h"
#include "kit/core/standard_output.h"

namespace kit {

std::optional<std::string> writeStandardOutput(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return errnoReason("write", errno);
  return std::nullopt;
}

}  // namespace kit
