#pragma once

#include <optional>

// Which interface holds the machine's default route, read locally: no traffic.
namespace dnslens {

enum class IpFamily { v4, v6 };

// Whether the default route of `family` in the main routing table leaves through a tunnel
// (a point-to-point, tun, WireGuard or PPP interface); false without a default route, none
// when the routes cannot be read. The route that wins counts: both halves of the address
// space when the table has them (they outrank the default route), else the lowest metric.
std::optional<bool> defaultRouteInTunnel(IpFamily family);

}  // namespace dnslens
