#pragma once

#include <string>
#include <string_view>

namespace kit {

// The customary abbreviation of a Windows time zone, chosen by its key name ("W. Europe
// Standard Time") and whether daylight time is in force; empty for a zone without one.
// Built into the Windows program; the Linux tests check the table against the time-zone
// database.
std::string windowsZoneAbbreviation(std::string_view keyName, bool daylight);

}  // namespace kit
