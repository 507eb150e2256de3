#include "checks/system/resolved_rules.h"

#include <algorithm>
#include <cctype>

#include "kit/core/ip_address.h"
#include "probe/nameservers.h"

namespace dnslens {
namespace {

bool isResolvedStub(std::string_view address) {
  return address == "127.0.0.53" || address == "127.0.0.54";  // its stub and its proxy
}

// Upstreams read behind systemd-resolved are asked by it, not by glibc, which sends to its
// stub on this machine.
bool isLocal(std::string_view entry) {
  return entry.ends_with(viaResolvedNote) || kit::isLoopbackAddress(configuredAddress(entry));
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

// The setting that applies to the answer's link, or, without an answer, the weakest of the
// links that could have been asked.
DotMode effectiveMode(const ResolvedReport& report) {
  const DotMode manager = report.dnsOverTls ? dotModeOf(*report.dnsOverTls) : DotMode::unknown;
  const auto ofLink = [&](int ifindex) {
    if (ifindex == 0) return manager;
    const auto link = report.linkDnsOverTls.find(ifindex);
    if (link == report.linkDnsOverTls.end()) return DotMode::unknown;
    return link->second.empty() ? manager : dotModeOf(link->second);
  };
  if (report.answer) return ofLink(report.answer->ifindex);
  if (report.serverLinks.empty()) return manager;
  DotMode weakest = DotMode::strict;
  for (int ifindex : report.serverLinks) {
    const DotMode mode = ofLink(ifindex);
    if (strength(mode) < strength(weakest)) weakest = mode;
  }
  return weakest;
}

enum class Travel { encrypted, plain, local };

// Confidential covers both an encrypted answer and one that never left the machine; the
// origin flags, where the service sets them, tell which.
Travel travelOf(std::uint64_t flags) {
  using namespace resolvedFlag;
  if (!(flags & confidential)) return Travel::plain;
  const std::uint64_t origins = synthetic | fromCache | fromZone | fromTrustAnchor | fromNetwork;
  if ((flags & origins) && !(flags & (fromNetwork | fromCache))) return Travel::local;
  return Travel::encrypted;
}

std::string withMode(std::string_view mode, std::string_view observed) {
  return mode.empty() ? std::string(observed) : std::string(mode) + ", " + std::string(observed);
}

TransportFinding resolvedTransport(DotMode mode,
                                   const std::optional<ResolvedReport::Answer>& answer) {
  const std::string_view modeText = mode == DotMode::strict ? "DNS over TLS (strict)"
                                    : mode == DotMode::opportunistic
                                        ? "DNS over TLS (opportunistic)"
                                        : "";
  if (!answer) {
    // Strict mode fails a lookup rather than send it in plain text.
    if (mode == DotMode::strict)
      return {Transport::encrypted, withMode(modeText, "no answer to observe")};
    if (mode == DotMode::opportunistic)
      return {Transport::unknown, withMode(modeText, "no answer to observe")};
    if (mode == DotMode::off) return {Transport::plain, "plain text"};
    return {};
  }
  switch (travelOf(answer->flags)) {
    case Travel::encrypted:
      return {Transport::encrypted, withMode(modeText, "this answer travelled encrypted")};
    case Travel::plain:
      if (modeText.empty()) return {Transport::plain, "plain text"};
      return {Transport::plain, withMode(modeText, "this answer travelled in plain text")};
    case Travel::local:
      if (mode == DotMode::off)
        return {Transport::plain, "plain text (this answer never left the machine)"};
      return {mode == DotMode::strict ? Transport::encrypted : Transport::unknown,
              withMode(modeText, "this answer never left the machine")};
  }
  return {};
}

// In "allow-downgrade" it validates only while the servers support DNSSEC.
std::optional<bool> stubValidates(const ResolvedReport& report) {
  if (report.dnssec == "yes") return true;
  if (report.dnssec == "no") return false;
  if (report.dnssec == "allow-downgrade") return report.dnssecSupported;
  return std::nullopt;
}

}  // namespace

std::vector<int> linksToAsk(const ResolvedReport& report) {
  std::vector<int> links;
  if (report.answer) {
    links.push_back(report.answer->ifindex);
  } else {
    links = report.serverLinks;
  }
  std::erase(links, 0);
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  return links;
}

SystemDnsFacts resolvedFacts(const ResolvedReport& report,
                             const std::vector<std::string>& configured) {
  TransportFinding transport = resolvedTransport(effectiveMode(report), report.answer);
  if (transport.text.empty()) transport = systemResolverTransport(configured);
  return {std::move(transport), stubValidates(report)};
}

bool throughResolved(const std::vector<std::string>& configured) {
  return std::any_of(configured.begin(), configured.end(), [](const std::string& entry) {
    return entry.ends_with(viaResolvedNote) || isResolvedStub(configuredAddress(entry));
  });
}

TransportFinding systemResolverTransport(const std::vector<std::string>& configured) {
  if (configured.empty()) return {};
  if (std::all_of(configured.begin(), configured.end(),
                  [](const std::string& entry) { return isLocal(entry); })) {
    return {Transport::unknown, localResolverText};
  }
  return {Transport::plain, "plain text (the system resolver does not encrypt)"};
}

}  // namespace dnslens
