#pragma once

#include <filesystem>
#include <string_view>

namespace kit {

// Where the application `appId` keeps its preference file on this platform.
std::filesystem::path preferencesFile(std::string_view appId);

}  // namespace kit
