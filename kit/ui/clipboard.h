#pragma once

#include <string>
#include <string_view>

namespace kit {

// `text` with the line ends the platform's clipboard holds: CRLF on Windows, where plain edit
// controls and Notepad show a bare LF as no break at all; unchanged elsewhere.
std::string clipboardText(std::string_view text);

// Every LF as CRLF; a CRLF already there stays one.
std::string crlfLineEnds(std::string_view text);

}  // namespace kit
