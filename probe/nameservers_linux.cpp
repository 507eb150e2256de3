#include "probe/nameservers.h"
#include "probe/resolv_conf.h"

namespace dnslens {

std::vector<std::string> configuredNameservers() {
  return resolvConfNameservers({});
}

}  // namespace dnslens
