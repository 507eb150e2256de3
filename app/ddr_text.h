#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/designated_resolvers.h"
#include "checks/system/system_dns.h"

// The words of the designated resolvers (RFC 9462): which encrypted ways a configured resolver
// offers, against how this computer reaches it.
namespace dnslens {

// "8.8.8.8 also offers DNS over TLS and HTTPS (dns.google); this computer asks it in plain
// text — ...", "... — in use", or "192.168.1.1 passes this question on: dns.google answers for
// it"; one line per resolver. `system`: what the system told of its transport, if anything.
std::vector<std::string> designationLines(const std::vector<DesignatedResolver>& designated,
                                          const std::optional<SystemDnsFacts>& system);

}  // namespace dnslens
