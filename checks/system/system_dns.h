#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dnslens {

// What the system itself tells of its DNS, beside what the queries show: how the queries
// travel to the resolver, and whether a local stub checks DNSSEC signatures itself.

enum class Transport { plain, encrypted, unknown };

struct TransportFinding {
  Transport transport = Transport::unknown;
  // What follows "Transport: ", such as "DNS over TLS (strict), this answer travelled
  // encrypted"; empty when nothing could be learned.
  std::string text;
  friend bool operator==(const TransportFinding&, const TransportFinding&) = default;
};

inline constexpr const char* localResolverText =
    "sent to a local resolver; its upstream transport is unknown";

struct SystemDnsFacts {
  TransportFinding transport;
  // Whether a local stub resolver validates DNSSEC itself; none when no such stub answers.
  std::optional<bool> stubValidates;
  friend bool operator==(const SystemDnsFacts&, const SystemDnsFacts&) = default;
};

// Asks the system (its resolver service or its settings), and resolves `probeName` once
// through it where that tells how the answer travelled. `configured`: the resolvers the probe
// read. Blocks, bounded by its own deadlines of a few seconds; for the checks' worker.
SystemDnsFacts observeSystemDns(const std::string& probeName,
                                const std::vector<std::string>& configured);

}  // namespace dnslens
