// Windows' DNS client: its DNS over HTTPS settings, read from the registry. It has no stub
// that validates DNSSEC for its callers.
#include "checks/system/doh_rules.h"
#include "checks/system/doh_walk.h"
#include "checks/system/system_dns.h"
#include "probe/registry_windows.h"

namespace dnslens {

SystemDnsFacts observeSystemDns(const std::string&, const std::vector<std::string>& configured) {
  MachineRegistry registry;
  return {dohTransport(walkDohSettings(registry), configured), std::nullopt};
}

}  // namespace dnslens
