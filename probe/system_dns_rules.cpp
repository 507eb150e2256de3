#include "probe/system_dns_rules.h"

#include <algorithm>
#include <cctype>

#include "probe/distinct_list.h"
#include "probe/nameservers.h"

namespace dnslens {
namespace {

constexpr std::string_view localResolverText =
    "sent to a local resolver; its upstream transport is unknown";

bool isResolvedStub(std::string_view address) {
  return address == "127.0.0.53" || address == "127.0.0.54";  // its stub and its proxy
}

// Entries come in inet_ntop's form, so the loopback ranges have one spelling each.
bool isLoopback(std::string_view address) {
  return address.starts_with("127.") || address.starts_with("::ffff:127.") || address == "::1";
}

// Upstreams read behind systemd-resolved are asked by it, not by glibc, which sends to its
// stub on this machine.
bool isLocal(std::string_view entry) {
  return entry.ends_with(viaResolvedNote) || isLoopback(configuredAddress(entry));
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

std::string lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower;
}

// Only the characters of IPv4 and IPv6 addresses: registry text reaches the window only so.
bool looksLikeAddress(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char ch) {
    return std::isxdigit(ch) || ch == '.' || ch == ':';
  });
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// How a setting encrypts, or none when it leaves the server in plain text.
std::optional<std::string> dohMode(const DohSetting& setting) {
  std::string mode;
  if (setting.flags & dohFlag::automaticTemplate) {
    if (!setting.knownTemplate) return std::nullopt;  // nothing to upgrade to
    mode = "automatic template";
  } else if (setting.flags & dohFlag::manualTemplate) {
    mode = "manual template";
  } else {
    return std::nullopt;
  }
  if (setting.flags & dohFlag::plainFallback) mode += ", may fall back to plain text";
  return mode;
}

// How `server` is asked: the mode of its first setting, when every interface that has one
// encrypts; the address alone cannot tell which interface a query leaves by.
std::optional<std::string> serverMode(const std::vector<DohSetting>& settings,
                                      const std::string& server) {
  std::optional<std::string> first;
  for (const auto& setting : settings) {
    if (lowered(setting.address) != server) continue;
    auto mode = dohMode(setting);
    if (!mode) return std::nullopt;
    if (!first) first = std::move(mode);
  }
  return first;
}

// The servers to speak of: the configured ones, or, when none could be read, those with a
// setting.
std::vector<std::string> dohServers(const std::vector<DohSetting>& settings,
                                    const std::vector<std::string>& configured) {
  DistinctList servers;
  for (const auto& entry : configured) {
    const std::string address = lowered(configuredAddress(entry));
    if (looksLikeAddress(address)) servers.add(address);
  }
  if (configured.empty()) {
    for (const auto& setting : settings) {
      if (looksLikeAddress(setting.address)) servers.add(lowered(setting.address));
    }
  }
  return servers.take();
}

struct ServersByMode {
  std::vector<std::pair<std::string, std::vector<std::string>>> encrypted;  // modes as first met
  std::vector<std::string> plain;
};

ServersByMode groupByMode(const std::vector<DohSetting>& settings,
                          const std::vector<std::string>& servers) {
  ServersByMode byMode;
  for (const std::string& server : servers) {
    const auto mode = serverMode(settings, server);
    if (!mode) {
      byMode.plain.push_back(server);
      continue;
    }
    auto group = std::find_if(byMode.encrypted.begin(), byMode.encrypted.end(),
                              [&](const auto& g) { return g.first == *mode; });
    if (group == byMode.encrypted.end())
      group = byMode.encrypted.insert(byMode.encrypted.end(), {*mode, {}});
    group->second.push_back(server);
  }
  return byMode;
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
    return {Transport::unknown, std::string(localResolverText)};
  }
  return {Transport::plain, "plain text (the system resolver does not encrypt)"};
}

TransportFinding dohTransport(const std::vector<DohSetting>& settings,
                              const std::vector<std::string>& configured) {
  const std::vector<std::string> servers = dohServers(settings, configured);
  const ServersByMode byMode = groupByMode(settings, servers);
  if (byMode.encrypted.empty()) {
    // A local resolver may encrypt what it forwards, whatever the client does.
    if (!servers.empty() && std::all_of(servers.begin(), servers.end(), isLoopback))
      return {Transport::unknown, std::string(localResolverText)};
    return {Transport::plain, "plain text"};
  }
  std::string text;
  for (const auto& [mode, group] : byMode.encrypted) {
    if (!text.empty()) text += "; ";
    text += "DNS over HTTPS (" + mode + ") for " + listed(group);
  }
  if (byMode.plain.empty()) return {Transport::encrypted, text};
  return {Transport::plain, text + "; plain text to " + listed(byMode.plain)};
}

}  // namespace dnslens
