#pragma once

#include <optional>
#include <string>

#include "dns/client.h"

namespace dnslens {

// Why a DNS answer holds no record, in the words the window and the report show; none when it
// did not fail.
std::optional<std::string> failureText(const DnsAnswer& answer);

}  // namespace dnslens
