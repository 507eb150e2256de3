#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/mutex.h"
#include "probe/dns_client.h"
#include "probe/lru_map.h"

namespace dnslens {

// The network that announces an address: its AS number and the AS's name as the registry
// gives it, with its country ("EXAMPLE-NET, US").
struct AsOperator {
  std::uint32_t asn = 0;
  std::string name;
  friend bool operator==(const AsOperator&, const AsOperator&) = default;
};

// The origin record of an address: "ASN [ASN...] | prefix | CC | registry | date".
struct OriginRecord {
  std::vector<std::uint32_t> asns;  // distinct, in the record's order
  std::string country;              // two capital letters, or empty
};

// TXT data is outside input: records longer than this are not read, and a text shown from
// one is cut to shownTextLimit printable characters.
inline constexpr std::size_t txtRecordLimit = 512;
inline constexpr std::size_t shownTextLimit = 64;
// More than any real answer holds; each costs one more query.
inline constexpr std::size_t asnLimit = 8;
// The addresses and the AS names kept for the run: many more than any network shows, few
// enough that an egress which rotates through addresses cannot grow them for ever.
inline constexpr std::size_t operatorCacheLimit = 1024;
inline constexpr std::size_t asNameCacheLimit = 1024;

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

// `text` with every byte outside printable ASCII as "?", spaces trimmed, cut to `limit`.
std::string printableText(std::string_view text, std::size_t limit = shownTextLimit);

// The names of AS numbers, learned once each for the run; the least recently used is
// forgotten past asNameCacheLimit. Safe from any thread.
class AsNameCache {
 public:
  std::optional<std::string> find(std::uint32_t asn) EXCLUDES(mu_);
  void remember(std::uint32_t asn, std::string name) EXCLUDES(mu_);

 private:
  kit::Mutex mu_;
  LruMap<std::uint32_t, std::string> names_ GUARDED_BY(mu_){asNameCacheLimit};
};

// The IN-class TXT records of a name.
using TxtSource = std::function<TxtAnswer(const std::string& name)>;

// Every network announcing `address`, through the system's configured resolvers; none when
// any query fails or answers nothing usable. Each query ends within the DNS client's tries,
// and AS names already in the run's cache are not asked again.
std::optional<std::vector<AsOperator>> lookupOperator(const std::string& address);
// The same over another source and cache.
std::optional<std::vector<AsOperator>> lookupOperator(const std::string& address,
                                                      const TxtSource& txt, AsNameCache& names);

// "AS64500 EXAMPLE-NET, US", several joined by "; ".
std::string operatorText(const std::vector<AsOperator>& networks);
// Each AS number once, ascending; of several entries for one, the first.
std::vector<AsOperator> distinctByAsn(std::vector<AsOperator> networks);
// An IPv4 address in dotted quads or an IPv6 address in its text forms.
bool isIpAddress(std::string_view text);

// What is known of each address's operator for the run, for the operatorCacheLimit addresses
// claimed or recorded most recently. Safe from any thread.
class OperatorCache {
 public:
  enum class State { pending, known, failed };
  struct Entry {
    State state = State::pending;
    std::vector<AsOperator> networks;  // when known
  };

  // The addresses of `addresses` not known yet and not being looked up (new, or failed
  // before), now marked pending: the caller looks them up and records each.
  std::vector<std::string> claim(const std::vector<std::string>& addresses) EXCLUDES(mu_);
  void record(const std::string& address, std::optional<std::vector<AsOperator>> networks)
      EXCLUDES(mu_);
  // None for an address never claimed, or forgotten since.
  std::optional<Entry> find(const std::string& address) const EXCLUDES(mu_);

 private:
  mutable kit::Mutex mu_;
  LruMap<std::string, Entry> entries_ GUARDED_BY(mu_){operatorCacheLimit};
};

}  // namespace dnslens
