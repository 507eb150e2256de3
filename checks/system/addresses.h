#pragma once

#include <array>
#include <vector>

// The machine's own network addresses, read locally: no traffic.
namespace dnslens {

using Ipv6Bytes = std::array<unsigned char, 16>;
// The IPv6 addresses of the machine's interfaces that are up; none when they cannot be read.
std::vector<Ipv6Bytes> interfaceIpv6Addresses();

}  // namespace dnslens
