#include <fstream>
#include <iterator>

#include "probe/nameservers.h"
#include "probe/resolv_conf.h"

namespace dnslens {

std::vector<std::string> configuredNameservers() {
  std::ifstream file("/etc/resolv.conf", std::ios::binary);
  if (!file) return {};
  const std::string text(std::istreambuf_iterator<char>(file), {});
  return parseResolvConf(text);
}

}  // namespace dnslens
