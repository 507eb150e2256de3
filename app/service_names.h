#pragma once

#include <string_view>

#include "checks/services.h"

namespace dnslens {

// "Google Public DNS", "Cloudflare", ...: a public service as the user knows it.
std::string_view serviceName(const PublicService& service);

}  // namespace dnslens
