#include "checks/system/doh_rules.h"

#include <algorithm>
#include <cctype>

#include "kit/core/distinct_list.h"
#include "kit/core/ip_address.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

// Only the characters of IPv4 and IPv6 addresses: registry text reaches the window only so.
bool looksLikeAddress(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char ch) {
    return std::isxdigit(ch) || ch == '.' || ch == ':';
  });
}

// How a setting encrypts, or none when it leaves the server in plain text. The servers stay
// to be filled.
std::optional<DohGroup> dohMode(const DohSetting& setting) {
  DohGroup mode;
  if (setting.flags & dohFlag::automaticTemplate) {
    if (!setting.knownTemplate) return std::nullopt;  // nothing to upgrade to
    mode.automaticTemplate = true;
  } else if (!(setting.flags & dohFlag::manualTemplate)) {
    return std::nullopt;
  }
  mode.plainFallback = (setting.flags & dohFlag::plainFallback) != 0;
  return mode;
}

// How `server` is asked: the mode of its first setting, when every interface that has one
// encrypts; the address alone cannot tell which interface a query leaves by.
std::optional<DohGroup> serverMode(const std::vector<DohSetting>& settings,
                                   const std::string& server) {
  std::optional<DohGroup> first;
  for (const auto& setting : settings) {
    if (kit::lowered(setting.address) != server) continue;
    auto mode = dohMode(setting);
    if (!mode) return std::nullopt;
    if (!first) first = std::move(mode);
  }
  return first;
}

// The servers to speak of: the configured ones, or, when none could be read, those with a
// setting.
std::vector<std::string> dohServers(const std::vector<DohSetting>& settings,
                                    const std::vector<ConfiguredResolver>& configured) {
  kit::DistinctList servers;
  for (const auto& resolver : configured) {
    const std::string address = kit::lowered(resolver.address);
    if (looksLikeAddress(address)) servers.add(address);
  }
  if (configured.empty()) {
    for (const auto& setting : settings) {
      if (looksLikeAddress(setting.address)) servers.add(kit::lowered(setting.address));
    }
  }
  return servers.take();
}

DohTransport groupByMode(const std::vector<DohSetting>& settings,
                         const std::vector<std::string>& servers) {
  DohTransport byMode;
  for (const std::string& server : servers) {
    auto mode = serverMode(settings, server);
    if (!mode) {
      byMode.plain.push_back(server);
      continue;
    }
    auto group =
        std::find_if(byMode.encrypted.begin(), byMode.encrypted.end(), [&](const DohGroup& g) {
          return g.automaticTemplate == mode->automaticTemplate &&
                 g.plainFallback == mode->plainFallback;
        });
    if (group == byMode.encrypted.end())
      group = byMode.encrypted.insert(byMode.encrypted.end(), std::move(*mode));
    group->servers.push_back(server);
  }
  return byMode;
}

}  // namespace

TransportFinding dohTransport(const std::vector<DohSetting>& settings,
                              const std::vector<ConfiguredResolver>& configured) {
  const std::vector<std::string> servers = dohServers(settings, configured);
  DohTransport byMode = groupByMode(settings, servers);
  // A local resolver may encrypt what it forwards, whatever the client does.
  if (byMode.encrypted.empty() && !servers.empty() &&
      std::all_of(servers.begin(), servers.end(), kit::isLoopbackAddress))
    return {Transport::unknown, LocalResolverTransport{}};
  const Transport transport =
      !byMode.encrypted.empty() && byMode.plain.empty() ? Transport::encrypted : Transport::plain;
  return {transport, std::move(byMode)};
}

}  // namespace dnslens
