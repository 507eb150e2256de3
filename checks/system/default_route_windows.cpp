// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h after the socket headers.
#include <iphlpapi.h>
#include <netioapi.h>

#include <cstdint>

#include "checks/system/default_route.h"

namespace dnslens {
namespace {

// PPP and the tunnel adapters; WireGuard's and most VPNs' virtual adapters are of the
// vendor-defined virtual type.
bool tunnelType(IFTYPE type) {
  return type == IF_TYPE_PPP || type == IF_TYPE_TUNNEL || type == IF_TYPE_PROP_VIRTUAL;
}

// What Windows compares default routes by: the route's metric plus its interface's.
std::uint64_t effectiveMetric(const MIB_IPFORWARD_ROW2& route) {
  MIB_IPINTERFACE_ROW iface{};
  iface.Family = route.DestinationPrefix.Prefix.si_family;
  iface.InterfaceLuid = route.InterfaceLuid;
  const std::uint64_t own = route.Metric;
  return GetIpInterfaceEntry(&iface) == NO_ERROR ? own + iface.Metric : own;
}

}  // namespace

std::optional<bool> defaultRouteInTunnel(IpFamily family) {
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (GetIpForwardTable2(family == IpFamily::v4 ? AF_INET : AF_INET6, &table) != NO_ERROR)
    return std::nullopt;
  const MIB_IPFORWARD_ROW2* best = nullptr;
  std::uint64_t bestMetric = 0;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& route = table->Table[i];
    if (route.DestinationPrefix.PrefixLength != 0) continue;
    const std::uint64_t metric = effectiveMetric(route);
    if (best == nullptr || metric < bestMetric) {
      best = &route;
      bestMetric = metric;
    }
  }
  std::optional<bool> tunnel = false;
  if (best != nullptr) {
    MIB_IF_ROW2 iface{};
    iface.InterfaceLuid = best->InterfaceLuid;
    tunnel = GetIfEntry2(&iface) == NO_ERROR ? std::optional(tunnelType(iface.Type)) : std::nullopt;
  }
  FreeMibTable(table);
  return tunnel;
}

}  // namespace dnslens
