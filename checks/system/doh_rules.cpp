#include "checks/system/doh_rules.h"

#include <algorithm>
#include <cctype>

#include "kit/core/distinct_list.h"
#include "kit/core/ip_address.h"
#include "kit/core/text.h"
#include "probe/nameservers.h"

namespace dnslens {
namespace {

// Only the characters of IPv4 and IPv6 addresses: registry text reaches the window only so.
bool looksLikeAddress(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char ch) {
    return std::isxdigit(ch) || ch == '.' || ch == ':';
  });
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
                                    const std::vector<std::string>& configured) {
  kit::DistinctList servers;
  for (const auto& entry : configured) {
    const std::string address = kit::lowered(configuredAddress(entry));
    if (looksLikeAddress(address)) servers.add(address);
  }
  if (configured.empty()) {
    for (const auto& setting : settings) {
      if (looksLikeAddress(setting.address)) servers.add(kit::lowered(setting.address));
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

TransportFinding dohTransport(const std::vector<DohSetting>& settings,
                              const std::vector<std::string>& configured) {
  const std::vector<std::string> servers = dohServers(settings, configured);
  const ServersByMode byMode = groupByMode(settings, servers);
  if (byMode.encrypted.empty()) {
    // A local resolver may encrypt what it forwards, whatever the client does.
    if (!servers.empty() && std::all_of(servers.begin(), servers.end(), kit::isLoopbackAddress))
      return {Transport::unknown, localResolverText};
    return {Transport::plain, "plain text"};
  }
  std::string text;
  for (const auto& [mode, group] : byMode.encrypted) {
    if (!text.empty()) text += "; ";
    text += "DNS over HTTPS (" + mode + ") for " + kit::listed(group);
  }
  if (byMode.plain.empty()) return {Transport::encrypted, text};
  return {Transport::plain, text + "; plain text to " + kit::listed(byMode.plain)};
}

}  // namespace dnslens
