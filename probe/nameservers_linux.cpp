#include "probe/nameservers.h"
#include "probe/resolv_conf.h"

namespace dnslens {

std::vector<ConfiguredResolver> configuredNameservers() {
  return resolvConfNameservers({});
}

}  // namespace dnslens
