#pragma once

#include <string>
#include <vector>

namespace dnslens {

// The resolvers the operating system is configured to use: distinct, in first-seen order,
// empty when none can be read. Reads its source afresh on every call.
std::vector<std::string> configuredNameservers();

}  // namespace dnslens
