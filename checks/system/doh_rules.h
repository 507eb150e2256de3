#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checks/system/system_dns.h"

// What Windows' DNS over HTTPS settings mean for the transport, as pure functions of what the
// registry walk read, so that every case is tested without a registry.
namespace dnslens {

// One server's DNS over HTTPS setting on Windows.
struct DohSetting {
  std::string address;
  std::uint64_t flags = 0;     // DohFlags
  bool knownTemplate = false;  // the system lists a template for the address
};

// DohFlags bits.
namespace dohFlag {
inline constexpr std::uint64_t automaticTemplate = 1;  // the template of the system's list
inline constexpr std::uint64_t manualTemplate = 2;     // a template set by hand
inline constexpr std::uint64_t plainFallback = 4;      // may fall back to plain UDP/TCP
}  // namespace dohFlag

// The transport to the configured servers given their settings. A server counts as
// encrypted only when its setting turns DNS over HTTPS on with a template it can use.
TransportFinding dohTransport(const std::vector<DohSetting>& settings,
                              const std::vector<std::string>& configured);

}  // namespace dnslens
