/*
 * Copies out the IPv6 address of each interface entry that is up; a failed read gives an empty
 * list, just like a machine without such addresses.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "checks/system/addresses.h"

namespace dnslens {

std::vector<Ipv6Bytes> interfaceIpv6Addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<Ipv6Bytes> out;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // getifaddrs can list an entry without an address, so null is tested before the family.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET6 || !(i->ifa_flags & IFF_UP))
      continue;
    Ipv6Bytes bytes{};
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr,
                bytes.size());
    out.push_back(bytes);
  }
  freeifaddrs(list);
  return out;
}

// Sockets need no start on Linux.
void startSockets() {}

}  // namespace dnslens
