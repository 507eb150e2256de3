#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers every folder shares.
namespace kit {

// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items);

// ASCII letters in lower case; other bytes as they are.
std::string lowered(std::string_view text);

// The lines of `text`, split at line feeds: one more than it has line feeds, so an empty text
// is one empty line and a text that ends in a line feed ends in an empty line.
std::vector<std::string_view> splitLines(std::string_view text);

// `text` without leading and trailing spaces and tabs.
std::string_view trimmed(std::string_view text);

// The pieces of `text` between `separator`s, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);

// A whole number in `base` no larger than `max`, with nothing else around it.
template <typename T>
std::optional<T> wholeNumber(std::string_view text, T max, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > max)
    return std::nullopt;
  return value;
}

// What outside text may show: every byte outside printable ASCII as "?", spaces trimmed,
// cut to `limit`.
inline constexpr std::size_t shownTextLimit = 64;
std::string printableText(std::string_view text, std::size_t limit = shownTextLimit);

}  // namespace kit
