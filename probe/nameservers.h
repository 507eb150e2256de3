#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dnslens {

// One resolver the operating system is configured to use.
struct ConfiguredResolver {
  std::string address;
  std::string zone{};        // the interface of a scoped IPv6 address ("eth0"); empty when none
  bool viaResolved = false;  // an upstream read behind systemd-resolved, which asks it
  friend bool operator==(const ConfiguredResolver&, const ConfiguredResolver&) = default;
};

// The resolvers the operating system is configured to use: distinct, in first-seen order,
// empty when none can be read. Reads its source afresh on every call.
std::vector<ConfiguredResolver> configuredNameservers();

// An entry as the system writes it, "<address>" or "<address>%<zone>"; a '%' with nothing
// after it is part of the address, so that the entry reads back as written.
inline ConfiguredResolver configuredResolverOf(std::string_view entry, bool viaResolved = false) {
  const std::size_t zoneAt = entry.find('%');
  if (zoneAt == std::string_view::npos || zoneAt + 1 == entry.size())
    return {std::string(entry), "", viaResolved};
  return {std::string(entry.substr(0, zoneAt)), std::string(entry.substr(zoneAt + 1)), viaResolved};
}

// systemd-resolved's stub and its proxy, which glibc asks in its place.
inline bool isResolvedStub(std::string_view address) {
  return address == "127.0.0.53" || address == "127.0.0.54";
}

}  // namespace dnslens
