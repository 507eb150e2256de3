#include "probe/nameserver_walk.h"
#include "probe/nameservers.h"
#include "probe/registry_windows.h"

namespace dnslens {

std::vector<std::string> configuredNameservers() {
  MachineRegistry registry;
  return walkNameservers(registry);
}

}  // namespace dnslens
