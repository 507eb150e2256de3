#include "checks/system/resolved_rules.h"

#include <algorithm>

#include "kit/core/ip_address.h"
#include "probe/nameservers.h"

namespace dnslens {
namespace {

// Upstreams read behind systemd-resolved are asked by it, not by glibc, which sends to its
// stub on this machine.
bool isLocal(const ConfiguredResolver& resolver) {
  return resolver.viaResolved || kit::isLoopbackAddress(resolver.address);
}

// Lower then higher: the order of what a user can rely on.
int strength(DotMode mode) {
  switch (mode) {
    case DotMode::unknown:
      return 0;
    case DotMode::off:
      return 1;
    case DotMode::opportunistic:
      return 2;
    case DotMode::strict:
      return 3;
  }
  return 0;
}

DotMode dotModeOf(std::string_view setting) {
  if (setting == "no") return DotMode::off;
  if (setting == "opportunistic") return DotMode::opportunistic;
  if (setting == "yes") return DotMode::strict;
  return DotMode::unknown;
}

bool hasServers(const ResolvedReport& report, int ifindex) {
  return std::find(report.serverLinks.begin(), report.serverLinks.end(), ifindex) !=
         report.serverLinks.end();
}

// The servers, by link (0 for the global ones), whose settings may have applied. The service
// tells the interface a reply came in on even for the global servers, so a link's own
// settings count only where it has servers; where the global servers could have sent the
// reply too, both count.
std::vector<int> decidingLinks(const ResolvedReport& report) {
  std::vector<int> links;
  if (!report.answer) {
    links = report.serverLinks;
  } else if (report.answer->ifindex != 0 && hasServers(report, report.answer->ifindex)) {
    links.push_back(report.answer->ifindex);
    if (hasServers(report, 0)) links.push_back(0);
  }
  if (links.empty()) links.push_back(0);
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  return links;
}

// The settings that apply on `ifindex`, the manager's where the link follows it; none where
// the link could not be read.
ResolvedSettings settingsOf(const ResolvedReport& report, int ifindex) {
  if (ifindex == 0) return report.manager;
  const auto link = report.links.find(ifindex);
  if (link == report.links.end()) return {};
  ResolvedSettings settings = link->second;
  const auto follow = [](std::optional<std::string>& own, const std::optional<std::string>& of) {
    if (own && own->empty()) own = of;
  };
  follow(settings.dnsOverTls, report.manager.dnsOverTls);
  follow(settings.dnssec, report.manager.dnssec);
  return settings;
}

// The weakest setting among the servers that may have been asked: what a user can rely on.
DotMode effectiveMode(const ResolvedReport& report) {
  DotMode weakest = DotMode::strict;
  for (int ifindex : decidingLinks(report)) {
    const std::optional<std::string> setting = settingsOf(report, ifindex).dnsOverTls;
    const DotMode mode = setting ? dotModeOf(*setting) : DotMode::unknown;
    if (strength(mode) < strength(weakest)) weakest = mode;
  }
  return weakest;
}

// Confidential covers both an encrypted answer and one that never left the machine; the
// origin flags, where the service sets them, tell which.
AnswerTravel travelOf(std::uint64_t flags) {
  using namespace resolvedFlag;
  if (!(flags & confidential)) return AnswerTravel::plain;
  const std::uint64_t origins = synthetic | fromCache | fromZone | fromTrustAnchor | fromNetwork;
  if ((flags & origins) && !(flags & (fromNetwork | fromCache))) return AnswerTravel::local;
  return AnswerTravel::encrypted;
}

// What the setting and the answer promise: strict mode fails a lookup rather than send it in
// plain text, and an answer that never left the machine is as safe as the setting makes the
// rest.
Transport transportOf(DotMode mode, std::optional<AnswerTravel> travel) {
  if (!travel) {
    if (mode == DotMode::strict) return Transport::encrypted;
    return mode == DotMode::off ? Transport::plain : Transport::unknown;
  }
  switch (*travel) {
    case AnswerTravel::encrypted:
      return Transport::encrypted;
    case AnswerTravel::plain:
      return Transport::plain;
    case AnswerTravel::local:
      break;
  }
  if (mode == DotMode::off) return Transport::plain;
  return mode == DotMode::strict ? Transport::encrypted : Transport::unknown;
}

// In "allow-downgrade" it validates only while the servers support DNSSEC.
std::optional<bool> validates(const ResolvedSettings& settings) {
  if (settings.dnssec == "yes") return true;
  if (settings.dnssec == "no") return false;
  if (settings.dnssec == "allow-downgrade") return settings.dnssecSupported;
  return std::nullopt;
}

// Whether every server that may have been asked is validated for; none when one is unknown.
std::optional<bool> stubValidates(const ResolvedReport& report) {
  bool all = true;
  for (int ifindex : decidingLinks(report)) {
    const std::optional<bool> link = validates(settingsOf(report, ifindex));
    if (!link) return std::nullopt;
    all = all && *link;
  }
  return all;
}

}  // namespace

std::vector<int> linksToAsk(const ResolvedReport& report) {
  std::vector<int> links = decidingLinks(report);
  std::erase(links, 0);
  return links;
}

SystemDnsFacts resolvedFacts(const ResolvedReport& report,
                             const std::vector<ConfiguredResolver>& configured) {
  const DotMode mode = effectiveMode(report);
  std::optional<AnswerTravel> travel;
  if (report.answer) travel = travelOf(report.answer->flags);
  // When neither the setting nor an answer told anything, the configured entries decide.
  if (!travel && mode == DotMode::unknown)
    return {systemResolverTransport(configured), stubValidates(report)};
  return {{transportOf(mode, travel), ResolvedTransport{mode, travel}}, stubValidates(report)};
}

bool throughResolved(const std::vector<ConfiguredResolver>& configured) {
  return std::any_of(configured.begin(), configured.end(), [](const ConfiguredResolver& r) {
    return r.viaResolved || isResolvedStub(r.address);
  });
}

TransportFinding systemResolverTransport(const std::vector<ConfiguredResolver>& configured) {
  if (configured.empty()) return {};
  if (std::all_of(configured.begin(), configured.end(), isLocal))
    return {Transport::unknown, LocalResolverTransport{}};
  return {Transport::plain, SystemResolverTransport{}};
}

}  // namespace dnslens
