// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h after the socket headers.
#include <iphlpapi.h>
#include <netioapi.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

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

// Which part of the address space a route covers: all of it, or a half (the two halves
// together win over the whole by being more specific, as OpenVPN routes a tunnel); none for a
// narrower route.
enum Span { whole, lowerHalf, upperHalf, spans };

std::optional<Span> spanOf(const IP_ADDRESS_PREFIX& prefix) {
  if (prefix.PrefixLength == 0) return whole;
  if (prefix.PrefixLength != 1) return std::nullopt;
  const unsigned char first = prefix.Prefix.si_family == AF_INET
                                  ? prefix.Prefix.Ipv4.sin_addr.S_un.S_un_b.s_b1
                                  : prefix.Prefix.Ipv6.sin6_addr.s6_addr[0];
  return (first & 0x80) != 0 ? upperHalf : lowerHalf;
}

// The adapter of the lowest-metric route of each span.
struct Preferred {
  NET_LUID adapter;
  std::uint64_t metric;
};

// Whether every adapter of `routes` is a tunnel's; none when one cannot be read.
std::optional<bool> allTunnels(std::initializer_list<const Preferred*> routes) {
  for (const Preferred* route : routes) {
    const auto tunnel = tunnelInterface(route->adapter);
    if (!tunnel || !*tunnel) return tunnel;
  }
  return true;
}

}  // namespace

std::optional<bool> defaultRouteInTunnel(IpFamily family) {
  const ADDRESS_FAMILY af = family == IpFamily::v4 ? AF_INET : AF_INET6;
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (GetIpForwardTable2(af, &table) != NO_ERROR) return std::nullopt;
  MIB_IPINTERFACE_TABLE* interfaces = nullptr;
  if (GetIpInterfaceTable(af, &interfaces) != NO_ERROR) interfaces = nullptr;
  std::array<std::optional<Preferred>, spans> best;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& route = table->Table[i];
    const auto span = spanOf(route.DestinationPrefix);
    if (!span) continue;
    const std::uint64_t metric = effectiveMetric(route, interfaces);
    if (!best[*span] || metric < best[*span]->metric) best[*span] = {route.InterfaceLuid, metric};
  }
  FreeMibTable(table);
  if (interfaces != nullptr) FreeMibTable(interfaces);
  if (best[lowerHalf] && best[upperHalf]) return allTunnels({&*best[lowerHalf], &*best[upperHalf]});
  if (!best[whole]) return false;
  return allTunnels({&*best[whole]});
}

}  // namespace dnslens
