#include "operators/origin.h"

#include <algorithm>

#include "kit/core/ip_address.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

// The distinct AS numbers of an origin record's first field; none if any token is no number.
std::optional<std::vector<std::uint32_t>> asNumbers(std::string_view field) {
  std::vector<std::uint32_t> out;
  for (const auto token : kit::split(kit::trimmed(field), ' ')) {
    if (token.empty()) continue;
    const auto asn = kit::wholeNumber<std::uint32_t>(token, UINT32_MAX);
    if (!asn) return std::nullopt;
    if (std::find(out.begin(), out.end(), *asn) == out.end()) out.push_back(*asn);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string countryCode(std::string_view field) {
  const std::string_view cc = kit::trimmed(field);
  const bool valid = cc.size() == 2 && std::all_of(cc.begin(), cc.end(),
                                                   [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  return valid ? std::string(cc) : std::string();
}

}  // namespace

std::optional<std::string> originQueryName(const std::string& address) {
  const auto reversed = kit::reversedAddress(address);
  if (!reversed) return std::nullopt;
  return reversed->labels + (reversed->ipv6 ? "origin6.asn.cymru.com" : "origin.asn.cymru.com");
}

std::string asNameQueryName(std::uint32_t asn) {
  return "AS" + std::to_string(asn) + ".asn.cymru.com";
}

std::optional<OriginRecord> parseOriginTxt(std::string_view txt) {
  if (txt.size() > txtRecordLimit) return std::nullopt;
  const auto parts = kit::split(txt, '|');
  auto asns = asNumbers(parts[0]);
  if (!asns) return std::nullopt;
  if (asns->size() > asnLimit) asns->resize(asnLimit);
  return OriginRecord{std::move(*asns), parts.size() > 2 ? countryCode(parts[2]) : ""};
}

std::optional<std::string> parseAsNameTxt(std::string_view txt) {
  if (txt.size() > txtRecordLimit) return std::nullopt;
  const auto parts = kit::split(txt, '|');
  if (parts.size() < 5) return std::nullopt;
  std::string name = kit::printableText(parts[4]);
  if (name.empty()) return std::nullopt;
  return name;
}

std::vector<AsOperator> distinctByAsn(std::vector<AsOperator> networks) {
  const auto byAsn = [](const AsOperator& a, const AsOperator& b) { return a.asn < b.asn; };
  std::stable_sort(networks.begin(), networks.end(), byAsn);
  const auto sameAsn = [](const AsOperator& a, const AsOperator& b) { return a.asn == b.asn; };
  networks.erase(std::unique(networks.begin(), networks.end(), sameAsn), networks.end());
  return networks;
}

}  // namespace dnslens
