#include "kit/core/utf16_windows.h"

#include <windows.h>

#include <algorithm>

namespace kit {

std::optional<std::wstring> toUtf16(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::nullopt;
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
  if (wide.empty()) return std::nullopt;
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string fromUtf16(const wchar_t* text, std::size_t units) {
  const int size = static_cast<int>(std::find(text, text + units, L'\0') - text);
  if (size == 0) return {};
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, size, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                      nullptr);
  return utf8;
}

}  // namespace kit
