#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kit {

// A named resource compiled into the binary.
struct StaticResource {
  std::string name;
  std::span<const unsigned char> content;
};

// Who the application says it is. Registered once at process start, read-only afterwards.
struct AppMetadata {
  std::string id;
  std::string name;
  std::string version;
  std::int64_t build = 0;
  StaticResource icon;
  bool release = false;
};

void setMetadata(AppMetadata metadata);
const AppMetadata& metadata();

}  // namespace kit
