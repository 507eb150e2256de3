#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/deadline.h"
#include "probe/nameservers.h"
#include "probe/resolver.h"

namespace dnslens {

// Its authoritative servers answer an address query with the address of the resolver that
// asked, so the answer names the effective upstream resolver.
inline constexpr const char* probeName = "whoami.akamai.net";

struct probeResult {
  std::vector<std::string> ips;                     // distinct, byte-wise ascending
  std::map<std::string, std::string> ptrNames;      // address -> first reverse name
  std::vector<ConfiguredResolver> configured;       // configuredNameservers()
  std::chrono::system_clock::time_point startedAt;  // shown in the local zone
  kit::Nanos queryDuration{0};                      // forward lookup alone, monotonic
  std::optional<std::string> err;                   // forward lookup failure text
};

using NameserverSource = std::function<std::vector<ConfiguredResolver>()>;

// One probe through `resolver`; reverse lookups run under 3-second children of `parent`.
// Never fails as a whole: a failed forward lookup is reported in `err`.
probeResult performLookup(const kit::Deadline& parent, Resolver& resolver,
                          const NameserverSource& nameservers);

// One probe through a fresh system resolver and the platform's configured list.
probeResult performLookup(const kit::Deadline& parent);

}  // namespace dnslens
