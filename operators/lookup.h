#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dns/client.h"
#include "kit/core/mutex.h"
#include "operators/lru_map.h"
#include "operators/origin.h"

namespace dnslens {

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
using TxtSource = std::function<DnsAnswer(const std::string& name)>;

// Every network announcing an address, and how long that may be kept: the origin record's
// TTL, which says when the announcement may have changed (an AS's name hardly changes).
struct KnownOperators {
  KnownOperators(std::vector<AsOperator> announcing,
                 std::chrono::seconds keep = operatorEntryLifetimeLimit)
      : networks(std::move(announcing)), ttl(keep) {}
  std::vector<AsOperator> networks;
  std::chrono::seconds ttl;
};

// Every network announcing `address`, from `txt`; none when any query fails or answers nothing
// usable. AS names already in `names` are not asked again.
std::optional<KnownOperators> lookupOperator(const std::string& address, const TxtSource& txt,
                                             AsNameCache& names);

}  // namespace dnslens
