#pragma once

#include <array>
#include <optional>
#include <string_view>

// IP addresses in their text forms, read without the platform's socket library.
namespace kit {

// Dotted quads, each a decimal number of at most three digits.
std::optional<std::array<unsigned char, 4>> ipv4Bytes(std::string_view text);
// The eight 16-bit groups of an IPv6 address in any of its text forms, "::" and a dotted IPv4
// tail included.
std::optional<std::array<unsigned, 8>> ipv6Groups(std::string_view text);
// An IPv4 address in dotted quads or an IPv6 address in its text forms.
bool isIpAddress(std::string_view text);

// Whether an address in inet_ntop's text form is a loopback one; that form gives the
// loopback ranges one spelling each.
bool isLoopbackAddress(std::string_view address);

}  // namespace kit
