/*
 * Joins, splits, trims and cleans text, leaving the input as it is. The splitting and trimming
 * functions return views into the caller's characters, which must outlive them; the others build
 * new strings.
 */
#include "kit/core/text.h"

#include <algorithm>
#include <cctype>

namespace kit {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Of three items, the second gets ", " before it and the last " and ".
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t at = text.find(separator);
    // Without a further separator `at` is npos and substr takes the whole rest; "a,,b" gives "a",
    // "" and "b".
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) return lines;
    start = end + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string printableText(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    out += byte >= 0x20 && byte < 0x7F ? ch : '?';
  }
  out = std::string(trimmed(out));
  // The cut can leave a space at the end: "ab cd" with limit 3 becomes "ab".
  if (out.size() > limit) out = std::string(trimmed(std::string_view(out).substr(0, limit)));
  return out;
}

}  // namespace kit
