#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who operates an address, as Team Cymru's DNS zones tell: the origin AS numbers of an
// address, and each AS's name.
namespace dnslens {

// The network that announces an address: its AS number and the AS's name as the registry
// gives it, with its country ("EXAMPLE-NET, US").
struct AsOperator {
  std::uint32_t asn = 0;
  std::string name;
  friend bool operator==(const AsOperator&, const AsOperator&) = default;
};

// Each AS number once, ascending; of several entries for one, the first.
std::vector<AsOperator> distinctByAsn(std::vector<AsOperator> networks);

// The origin record of an address: "ASN [ASN...] | prefix | CC | registry | date".
struct OriginRecord {
  std::vector<std::uint32_t> asns;  // distinct, in the record's order
  std::string country;              // two capital letters, or empty
};

// TXT data is outside input: records longer than this are not read, and a name shown from
// one is cut to kit::shownTextLimit printable characters.
inline constexpr std::size_t txtRecordLimit = 512;
// More than any real answer holds; each costs one more query.
inline constexpr std::size_t asnLimit = 8;
// The addresses and the AS names kept for the run: many more than any network shows, few
// enough that an egress which rotates through addresses cannot grow them for ever.
inline constexpr std::size_t operatorCacheLimit = 1024;
inline constexpr std::size_t asNameCacheLimit = 1024;
// An address's operators are kept for their origin record's TTL, but never longer than this:
// a wrong answer must not outlive the hour.
inline constexpr std::chrono::seconds operatorEntryLifetimeLimit = std::chrono::hours(1);

// The query for the origin of `address` (reversed octets under origin.asn.cymru.com, or
// reversed nibbles under origin6.asn.cymru.com); none for a text that is no address.
std::optional<std::string> originQueryName(const std::string& address);
// "AS<n>.asn.cymru.com".
std::string asNameQueryName(std::uint32_t asn);

// None when the record is too long or names no valid AS number.
std::optional<OriginRecord> parseOriginTxt(std::string_view txt);
// The name field of "ASN | CC | registry | date | NAME, CC", made printable and bounded;
// none when the field is missing or empty.
std::optional<std::string> parseAsNameTxt(std::string_view txt);

}  // namespace dnslens
