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

// PPP and the tunnel adapters, and point-to-point links; WireGuard's and most VPNs' virtual
// adapters are of the vendor-defined virtual type, and a device without a link layer of no
// physical type (as Wine gives a tun device).
bool tunnelAdapter(const MIB_IF_ROW2& adapter) {
  const IFTYPE type = adapter.Type;
  return type == IF_TYPE_PPP || type == IF_TYPE_TUNNEL || type == IF_TYPE_PROP_VIRTUAL ||
         type == IF_TYPE_OTHER || adapter.TunnelType != TUNNEL_TYPE_NONE ||
         adapter.AccessType == NET_IF_ACCESS_POINT_TO_POINT;
}

// Whether the interface is a tunnel; none when it cannot be read.
std::optional<bool> tunnelInterface(const NET_LUID& luid) {
  MIB_IF_ROW2 iface{};
  iface.InterfaceLuid = luid;
  if (GetIfEntry2(&iface) != NO_ERROR) return std::nullopt;
  return tunnelAdapter(iface);
}

// What Windows compares default routes by: the route's metric plus its interface's.
std::uint64_t effectiveMetric(const MIB_IPFORWARD_ROW2& route,
                              const MIB_IPINTERFACE_TABLE* interfaces) {
  std::uint64_t metric = route.Metric;
  for (ULONG i = 0; interfaces != nullptr && i < interfaces->NumEntries; ++i) {
    if (interfaces->Table[i].InterfaceLuid.Value == route.InterfaceLuid.Value)
      metric += interfaces->Table[i].Metric;
  }
  return metric;
}

}  // namespace

std::optional<bool> defaultRouteInTunnel(IpFamily family) {
  const ADDRESS_FAMILY af = family == IpFamily::v4 ? AF_INET : AF_INET6;
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (GetIpForwardTable2(af, &table) != NO_ERROR) return std::nullopt;
  MIB_IPINTERFACE_TABLE* interfaces = nullptr;
  if (GetIpInterfaceTable(af, &interfaces) != NO_ERROR) interfaces = nullptr;
  std::optional<NET_LUID> best;
  std::uint64_t bestMetric = 0;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& route = table->Table[i];
    if (route.DestinationPrefix.PrefixLength != 0) continue;
    const std::uint64_t metric = effectiveMetric(route, interfaces);
    if (!best || metric < bestMetric) {
      best = route.InterfaceLuid;
      bestMetric = metric;
    }
  }
  FreeMibTable(table);
  if (interfaces != nullptr) FreeMibTable(interfaces);
  if (!best) return false;
  return tunnelInterface(*best);
}

}  // namespace dnslens
