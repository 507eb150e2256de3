// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h after the socket headers.
#include <iphlpapi.h>

#include <cstring>

#include "checks/system/addresses.h"

namespace dnslens {

std::vector<Ipv6Bytes> interfaceIpv6Addresses() {
  // Retried once with the size the first call asks for: adapters may come between the calls.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  for (int attempt = 0; attempt < 2 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_INET6, flags, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return {};
  std::vector<Ipv6Bytes> out;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      const sockaddr* addr = unicast->Address.lpSockaddr;
      if (addr == nullptr || addr->sa_family != AF_INET6) continue;
      Ipv6Bytes bytes{};
      std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr,
                  bytes.size());
      out.push_back(bytes);
    }
  }
  return out;
}

}  // namespace dnslens
