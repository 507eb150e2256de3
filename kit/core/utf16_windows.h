#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Conversions between the program's UTF-8 texts and the UTF-16 of the Windows wide APIs.
namespace kit {

// UTF-8 to UTF-16; nullopt for text holding a NUL, which no C string can carry. Invalid
// UTF-8 becomes U+FFFD.
std::optional<std::wstring> toUtf16(const std::string& text);

// UTF-16 up to its first NUL unit or `units`, to UTF-8; unpaired surrogates become U+FFFD.
std::string fromUtf16(const wchar_t* text, std::size_t units);

}  // namespace kit
