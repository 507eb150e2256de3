#include "probe/operator.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace dnslens {
namespace {

std::vector<std::string_view> fields(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A whole decimal number no larger than `max`.
template <typename T>
std::optional<T> number(std::string_view s, T max, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || value > max)
    return std::nullopt;
  return value;
}

std::optional<std::array<unsigned char, 4>> ipv4Bytes(std::string_view text) {
  const auto parts = fields(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<unsigned char, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto octet = number<unsigned>(parts[i], 255);
    if (!octet || parts[i].size() > 3) return std::nullopt;
    out[i] = static_cast<unsigned char>(*octet);
  }
  return out;
}

// The 16-bit groups of one side of "::", a dotted IPv4 tail counting as two.
std::optional<std::vector<unsigned>> ipv6Groups(std::string_view side) {
  std::vector<unsigned> groups;
  if (side.empty()) return groups;
  const auto parts = fields(side, ':');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 1 == parts.size() && parts[i].find('.') != std::string_view::npos) {
      const auto v4 = ipv4Bytes(parts[i]);
      if (!v4) return std::nullopt;
      groups.push_back((*v4)[0] << 8 | (*v4)[1]);
      groups.push_back((*v4)[2] << 8 | (*v4)[3]);
      continue;
    }
    const auto group = number<unsigned>(parts[i], 0xFFFF, 16);
    if (!group || parts[i].size() > 4) return std::nullopt;
    groups.push_back(*group);
  }
  return groups;
}

std::optional<std::array<unsigned, 8>> ipv6Bytes(std::string_view text) {
  const std::size_t gap = text.find("::");
  const auto head = ipv6Groups(gap == std::string_view::npos ? text : text.substr(0, gap));
  const auto tail = ipv6Groups(gap == std::string_view::npos ? "" : text.substr(gap + 2));
  if (!head || !tail) return std::nullopt;
  const std::size_t given = head->size() + tail->size();
  if (gap == std::string_view::npos ? given != 8 : given > 7) return std::nullopt;
  std::array<unsigned, 8> out{};
  std::copy(head->begin(), head->end(), out.begin());
  std::copy(tail->begin(), tail->end(), out.end() - static_cast<std::ptrdiff_t>(tail->size()));
  return out;
}

// The distinct AS numbers of an origin record's first field; none if any token is no number.
std::optional<std::vector<std::uint32_t>> asNumbers(std::string_view field) {
  std::vector<std::uint32_t> out;
  for (const auto token : fields(trimmed(field), ' ')) {
    if (token.empty()) continue;
    const auto asn = number<std::uint32_t>(token, UINT32_MAX);
    if (!asn) return std::nullopt;
    if (std::find(out.begin(), out.end(), *asn) == out.end()) out.push_back(*asn);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string countryCode(std::string_view field) {
  const std::string_view cc = trimmed(field);
  const bool valid = cc.size() == 2 && std::all_of(cc.begin(), cc.end(),
                                                   [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  return valid ? std::string(cc) : std::string();
}

// The first TXT record for `name` that `parse` accepts, its strings joined: a record longer
// than 255 bytes comes split into several.
template <typename Parse>
auto firstParsed(const TxtSource& txt, const std::string& name, Parse parse)
    -> decltype(parse(std::string_view{})) {
  const TxtAnswer got = txt(name);
  if (got.err) return std::nullopt;
  for (const auto& strings : got.records) {
    std::string text;
    for (const auto& part : strings) text += part;
    if (auto parsed = parse(text)) return parsed;
  }
  return std::nullopt;
}

std::optional<std::string> asName(std::uint32_t asn, const TxtSource& txt, AsNameCache& names) {
  if (auto known = names.find(asn)) return known;
  auto name = firstParsed(txt, asNameQueryName(asn), parseAsNameTxt);
  if (name) names.remember(asn, *name);
  return name;
}

}  // namespace

std::optional<std::string> originQueryName(const std::string& address) {
  if (const auto v4 = ipv4Bytes(address)) {
    std::string name;
    for (auto i = v4->rbegin(); i != v4->rend(); ++i) name += std::to_string(*i) + ".";
    return name + "origin.asn.cymru.com";
  }
  const auto v6 = ipv6Bytes(address);
  if (!v6) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string name;
  for (auto group = v6->rbegin(); group != v6->rend(); ++group) {
    for (int shift = 0; shift < 16; shift += 4) {
      name += hex[(*group >> shift) & 0xF];
      name += '.';
    }
  }
  return name + "origin6.asn.cymru.com";
}

std::string asNameQueryName(std::uint32_t asn) {
  return "AS" + std::to_string(asn) + ".asn.cymru.com";
}

std::string printableText(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    out += byte >= 0x20 && byte < 0x7F ? ch : '?';
  }
  out = std::string(trimmed(out));
  if (out.size() > limit) out = std::string(trimmed(std::string_view(out).substr(0, limit)));
  return out;
}

std::optional<OriginRecord> parseOriginTxt(std::string_view txt) {
  if (txt.size() > txtRecordLimit) return std::nullopt;
  const auto parts = fields(txt, '|');
  auto asns = asNumbers(parts[0]);
  if (!asns) return std::nullopt;
  if (asns->size() > asnLimit) asns->resize(asnLimit);
  return OriginRecord{std::move(*asns), parts.size() > 2 ? countryCode(parts[2]) : ""};
}

std::optional<std::string> parseAsNameTxt(std::string_view txt) {
  if (txt.size() > txtRecordLimit) return std::nullopt;
  const auto parts = fields(txt, '|');
  if (parts.size() < 5) return std::nullopt;
  std::string name = printableText(parts[4]);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> AsNameCache::find(std::uint32_t asn) {
  kit::MutexLock lock(mu_);
  const std::string* name = names_.find(asn);
  if (name == nullptr) return std::nullopt;
  return *name;
}

void AsNameCache::remember(std::uint32_t asn, std::string name) {
  kit::MutexLock lock(mu_);
  names_.put(asn, std::move(name));
}

std::optional<std::vector<AsOperator>> lookupOperator(const std::string& address,
                                                      const TxtSource& txt, AsNameCache& names) {
  const auto query = originQueryName(address);
  if (!query) return std::nullopt;
  const auto origin = firstParsed(txt, *query, parseOriginTxt);
  if (!origin) return std::nullopt;
  std::vector<AsOperator> networks;
  for (const std::uint32_t asn : origin->asns) {
    auto name = asName(asn, txt, names);
    if (!name) return std::nullopt;
    networks.push_back({asn, std::move(*name)});
  }
  return networks;
}

std::optional<std::vector<AsOperator>> lookupOperator(const std::string& address) {
  // Never destroyed, as the client is not: a lookup may still run while the process ends.
  static AsNameCache& names = *new AsNameCache;
  const auto txt = [](const std::string& name) {
    return systemDnsClient().askTxt(TxtQuestion{name});
  };
  return lookupOperator(address, txt, names);
}

std::string operatorText(const std::vector<AsOperator>& networks) {
  std::string text;
  for (const auto& network : networks) {
    if (!text.empty()) text += "; ";
    text += "AS" + std::to_string(network.asn) + " " + network.name;
  }
  return text;
}

std::vector<AsOperator> distinctByAsn(std::vector<AsOperator> networks) {
  const auto byAsn = [](const AsOperator& a, const AsOperator& b) { return a.asn < b.asn; };
  std::stable_sort(networks.begin(), networks.end(), byAsn);
  const auto sameAsn = [](const AsOperator& a, const AsOperator& b) { return a.asn == b.asn; };
  networks.erase(std::unique(networks.begin(), networks.end(), sameAsn), networks.end());
  return networks;
}

bool isIpAddress(std::string_view text) {
  return ipv4Bytes(text).has_value() || ipv6Bytes(text).has_value();
}

std::vector<std::string> OperatorCache::claim(const std::vector<std::string>& addresses) {
  kit::MutexLock lock(mu_);
  std::vector<std::string> claimed;
  for (const auto& address : addresses) {
    const Entry* entry = entries_.find(address);
    if (entry == nullptr || entry->state == State::failed) {
      entries_.put(address, Entry{});
      claimed.push_back(address);
    }
  }
  return claimed;
}

void OperatorCache::record(const std::string& address,
                           std::optional<std::vector<AsOperator>> networks) {
  kit::MutexLock lock(mu_);
  entries_.put(address,
               networks ? Entry{State::known, std::move(*networks)} : Entry{State::failed, {}});
}

std::optional<OperatorCache::Entry> OperatorCache::find(const std::string& address) const {
  kit::MutexLock lock(mu_);
  const Entry* entry = entries_.peek(address);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

}  // namespace dnslens
