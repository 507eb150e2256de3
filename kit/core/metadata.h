#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace kit {

// A named resource compiled into the binary.
struct StaticResource {
  std::string name;
  std::span<const unsigned char> content;
};

// Who the application says it is. Registered once at process start, before the application
// object exists, and read-only afterwards.
struct AppMetadata {
  std::string id;  // names the preference folder and the window's class
  std::string name;
  std::string version;
  std::int64_t build = 0;
  StaticResource icon;  // a PNG; the window's icon when not empty
  bool release = false;
  std::map<std::string, std::string> custom;
  // Opt-ins to newer toolkit behaviour; absent is the same as empty.
  std::optional<std::map<std::string, bool>> optIns;
};

void setMetadata(AppMetadata metadata);
const AppMetadata& metadata();

}  // namespace kit
