#include "probe/nameserver_walk.h"
#include "probe/nameservers.h"
#include "probe/registry_windows.h"

namespace dnslens {

std::vector<ConfiguredResolver> configuredNameservers() {
  MachineRegistry registry;
  return walkNameservers(registry);
}

}  // namespace dnslens
