#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kit {

// A moment in the machine's local time zone.
struct LocalTime {
  std::tm fields{};
  // As the platform's zone data names the zone, numeric names such as "+04" included; empty
  // where it names none.
  std::string zoneAbbreviation;
};

LocalTime localTime(std::time_t t);

// The customary abbreviation of a Windows time zone, chosen by its key name ("W. Europe
// Standard Time") and whether daylight time is in force; empty for a zone without one.
std::string windowsZoneAbbreviation(std::string_view keyName, bool daylight);

}  // namespace kit
