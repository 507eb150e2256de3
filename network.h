#pragma once

#include <functional>
#include <optional>
#include <string>

#include "checks/round.h"
#include "operators/lookup.h"

namespace dnslens {

// The operator lookups and the path checks over the network, as both programs put them behind
// their controllers.
struct NetworkSeams {
  // Who operates an address, through the system's configured resolvers.
  std::function<std::optional<KnownOperators>(const std::string& address)> operatorLookup;
  // One round of the path checks, the networks of an address taken from `networksOf`.
  std::function<PathReport(const PathCheckInput& input, const NetworksOf& networksOf)> pathChecks;
};

// The seams over DNS channels and AS names kept for the rest of the process, as a lookup still
// running when the caller ends may use them. Made once per process.
NetworkSeams overTheNetwork();

}  // namespace dnslens
