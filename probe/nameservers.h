#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dnslens {

// The resolvers the operating system is configured to use: distinct, in first-seen order,
// empty when none can be read. Reads its source afresh on every call.
std::vector<std::string> configuredNameservers();

// Follows each upstream read behind systemd-resolved.
inline constexpr std::string_view viaResolvedNote = " (via systemd-resolved)";

// The address of a configured entry, without its zone ("%eth0") or note.
inline std::string_view configuredAddress(std::string_view entry) {
  return entry.substr(0, entry.find_first_of(" %"));
}

}  // namespace dnslens
