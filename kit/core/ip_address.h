#pragma once

#include <array>
#include <optional>
#include <string>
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
// Whether an address in inet_ntop's text form is 0.0.0.0 or ::, which name no host.
bool isUnspecifiedAddress(std::string_view address);

// An address's octets (IPv4) or nibbles (IPv6) in reverse order, each followed by a dot, as
// names of addresses are written under in-addr.arpa and ip6.arpa.
struct ReversedAddress {
  std::string labels;  // "7.100.51.198."
  bool ipv6 = false;
};
// None for a text that is no address.
std::optional<ReversedAddress> reversedAddress(std::string_view text);

}  // namespace kit
