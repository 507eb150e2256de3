#pragma once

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

}  // namespace dnslens
