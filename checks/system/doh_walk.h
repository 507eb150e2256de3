#pragma once

#include <string>
#include <vector>

#include "checks/system/doh_rules.h"
#include "probe/registry.h"

// The registry walk that collects the DNS over HTTPS settings of Windows' DNS client.
namespace dnslens {

struct DohKeys {
  // One subkey per interface, each with DohInterfaceSettings\Doh (IPv4 servers) and Doh6,
  // one subkey per server address holding its DohFlags.
  std::string interfaces =
      "SYSTEM\\CurrentControlSet\\Services\\Dnscache\\InterfaceSpecificParameters";
  // One subkey per server address whose Template the automatic setting uses.
  std::string templates =
      "SYSTEM\\CurrentControlSet\\Services\\Dnscache\\Parameters\\DohWellKnownServers";
};

// Every server setting of every interface, in the order met, the same address once per
// interface that sets it. A server key without a readable DohFlags sets nothing. Bounded in
// the interfaces and servers it reads.
std::vector<DohSetting> walkDohSettings(Registry& registry, const DohKeys& keys = {});

}  // namespace dnslens
