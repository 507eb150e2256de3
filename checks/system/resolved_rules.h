#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/system/system_dns.h"

// What the system's DNS facts mean, as pure functions of what was read, so that every case is
// tested without a bus or a registry. The platform files only gather the readings.
namespace dnslens {

// The flags of systemd-resolved's lookup calls that we set or read.
namespace resolvedFlag {
inline constexpr std::uint64_t noCache = std::uint64_t{1} << 12;
// The answer travelled encrypted or never left the machine.
inline constexpr std::uint64_t confidential = std::uint64_t{1} << 18;
inline constexpr std::uint64_t synthetic = std::uint64_t{1} << 19;
inline constexpr std::uint64_t fromCache = std::uint64_t{1} << 20;
inline constexpr std::uint64_t fromZone = std::uint64_t{1} << 21;
inline constexpr std::uint64_t fromTrustAnchor = std::uint64_t{1} << 22;
inline constexpr std::uint64_t fromNetwork = std::uint64_t{1} << 23;
}  // namespace resolvedFlag

// The settings of the manager or of one link, each none when it could not be read. A link's
// "" follows the manager's.
struct ResolvedSettings {
  std::optional<std::string> dnsOverTls;  // "no", "opportunistic" or "yes"
  std::optional<std::string> dnssec;      // "yes", "allow-downgrade" or "no"
  std::optional<bool> dnssecSupported;    // a link's already follows the manager's setting
};

// What systemd-resolved told over the bus; each part none (or empty) when its call failed.
struct ResolvedReport {
  ResolvedSettings manager;      // which the global servers, and links without servers, follow
  std::vector<int> serverLinks;  // interfaces that have servers; 0 for the global ones
  struct Answer {
    std::uint64_t flags = 0;
    int ifindex = 0;  // the interface the reply came in on, whichever servers sent it
  };
  std::optional<Answer> answer;           // the probe name looked up once, without the cache
  std::map<int, ResolvedSettings> links;  // of the links asked
};

// The links whose own settings the answer could have been sent under: the one it came in on
// when that link has servers of its own, beside the global servers when there are any; or,
// without an answer, every link that has servers. Never 0, which has the manager's settings.
std::vector<int> linksToAsk(const ResolvedReport& report);

// The facts behind systemd-resolved. When it told nothing of the transport, the configured
// entries decide as for the system resolver alone.
SystemDnsFacts resolvedFacts(const ResolvedReport& report,
                             const std::vector<ConfiguredResolver>& configured);

// Whether the configured entries lead to systemd-resolved: its stub, or upstreams read
// behind it.
bool throughResolved(const std::vector<ConfiguredResolver>& configured);

// glibc's resolver alone speaks plain UDP and TCP to the configured servers; a local one may
// forward in any way.
TransportFinding systemResolverTransport(const std::vector<ConfiguredResolver>& configured);

}  // namespace dnslens
