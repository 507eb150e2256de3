// Windows' DNS client: its DNS over HTTPS settings, read from the registry. It has no stub
// that validates DNSSEC for its callers.
#include "probe/doh_walk.h"
#include "probe/registry_windows.h"
#include "probe/system_dns.h"
#include "probe/system_dns_rules.h"

namespace dnslens {

SystemDnsFacts observeSystemDns(const std::string&, const std::vector<std::string>& configured) {
  MachineRegistry registry;
  return {dohTransport(walkDohSettings(registry), configured), std::nullopt};
}

}  // namespace dnslens
