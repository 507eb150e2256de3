#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Writes the UTF-8 `text` to standard output and flushes it: to a Windows console as its
// characters, whatever the console's code page, and anywhere else as the bytes. None, or why
// it could not be written (a closed pipe, a full disk).
std::optional<std::string> writeStandardOutput(std::string_view text);

}  // namespace kit
