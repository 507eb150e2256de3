#include "probe/system_dns.h"

namespace dnslens {

// Nothing is learned yet.
SystemDnsFacts observeSystemDns(const std::string&, const std::vector<std::string>&) {
  return {};
}

}  // namespace dnslens
