/*
 * Parses IPv4 and IPv6 text into numbers and builds reversed DNS labels from them. IPv6 text is
 * cut at its first "::", each side is parsed into groups on its own, and the two are then laid
 * into eight slots with zeros between. A dotted tail goes through the IPv4 parser. Malformed input
 * yields nullopt, while the loopback and unspecified tests compare spelling without parsing.
 */
#include "kit/core/ip_address.h"

#include <algorithm>
#include <vector>

#include "kit/core/text.h"

namespace kit {
namespace {

// The 16-bit groups of one side of "::", a dotted IPv4 tail counting as two.
std::optional<std::vector<unsigned>> groupsOfSide(std::string_view side) {
  std::vector<unsigned> groups;
  // An empty side is valid and has no groups, which lets "::" stand at either end of an address.
  if (side.empty()) return groups;
  const auto parts = split(side, ':');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 == parts.size() && parts[i].find('.') != std::string_view::npos) {
      const auto v4 = ipv4Bytes(parts[i]);
      if (!v4) return std::nullopt;
      groups.push_back((*v4)[0] << 8 | (*v4)[1]);
      groups.push_back((*v4)[2] << 8 | (*v4)[3]);
      continue;
    }
    const auto group = wholeNumber<unsigned>(parts[i], 0xFFFF, 16);
    // Length is checked apart from value, so 00001 is refused.
    if (!group || parts[i].size() > 4) return std::nullopt;
    groups.push_back(*group);
  }
  return groups;
}

}  // namespace

std::optional<std::array<unsigned char, 4>> ipv4Bytes(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<unsigned char, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto octet = wholeNumber<unsigned>(parts[i], 255);
    if (!octet || parts[i].size() > 3) return std::nullopt;
    out[i] = static_cast<unsigned char>(*octet);
  }
  return out;
}

std::optional<std::array<unsigned, 8>> ipv6Groups(std::string_view text) {
  const std::size_t gap = text.find("::");
  const auto head = groupsOfSide(gap == std::string_view::npos ? text : text.substr(0, gap));
  const auto tail = groupsOfSide(gap == std::string_view::npos ? "" : text.substr(gap + 2));
  if (!head || !tail) return std::nullopt;
  const std::size_t given = head->size() + tail->size();
  // With "::" at most seven groups may be written, so the gap stands for at least one zero group.
  if (gap == std::string_view::npos ? given != 8 : given > 7) return std::nullopt;
  std::array<unsigned, 8> out{};
  std::copy(head->begin(), head->end(), out.begin());
  // The tail is aligned to the end: fe80::1:2 fills slots 0, 6 and 7, and the rest stay zero.
  std::copy(tail->begin(), tail->end(), out.end() - static_cast<std::ptrdiff_t>(tail->size()));
  return out;
}

bool isIpAddress(std::string_view text) {
  return ipv4Bytes(text).has_value() || ipv6Groups(text).has_value();
}

bool isLoopbackAddress(std::string_view address) {
  // Needs inet_ntop's spelling: 0:0:0:0:0:0:0:1 gives false here.
  return address.starts_with("127.") || address.starts_with("::ffff:127.") || address == "::1";
}

bool isUnspecifiedAddress(std::string_view address) {
  return address == "0.0.0.0" || address == "::";
}

std::optional<ReversedAddress> reversedAddress(std::string_view text) {
  if (const auto v4 = ipv4Bytes(text)) {
    std::string labels;
    for (auto i = v4->rbegin(); i != v4->rend(); ++i) labels += std::to_string(*i) + ".";
    return ReversedAddress{std::move(labels), false};
  }
  const auto v6 = ipv6Groups(text);
  if (!v6) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string labels;
  for (auto group = v6->rbegin(); group != v6->rend(); ++group) {
    // Lowest nibble first with zeros kept, so 0x0db8 gives "8.b.d.0." and an address always 32
    // labels.
    for (int shift = 0; shift < 16; shift += 4) {
      labels += hex[(*group >> shift) & 0xF];
      labels += '.';
    }
  }
  return ReversedAddress{std::move(labels), true};
}

}  // namespace kit
