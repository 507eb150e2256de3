#pragma once

#include <array>
#include <string>
#include <vector>

#include "probe/resolver.h"

// The system resolver's blocking calls, one file per platform (system_lookups_linux.cpp,
// system_lookups_windows.cpp). Each may block for as long as the system takes; the system
// resolver runs them on its lanes under the caller's deadline.
namespace dnslens {

// Addresses of both families of `host`.
HostLookup resolveHost(const std::string& host);

// Reverse (pointer) names of an address text.
AddrLookup resolveAddr(const std::string& addr);

using Ipv6Bytes = std::array<unsigned char, 16>;
// The IPv6 addresses of the machine's interfaces that are up; none when they cannot be read.
std::vector<Ipv6Bytes> interfaceIpv6Addresses();

// Starts the platform's socket library for the rest of the process (Winsock; nothing on
// Linux). Safe from any thread; every call after the first does nothing.
void startSockets();

}  // namespace dnslens
