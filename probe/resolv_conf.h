#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dnslens {

// The address of every "nameserver" line of a resolv.conf text, each once, in first-seen order.
// Comments, other keywords and lines without an address are skipped.
std::vector<std::string> parseResolvConf(std::string_view text);

}  // namespace dnslens
