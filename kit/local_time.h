#pragma once

#include <ctime>
#include <string>

namespace kit {

// A moment in the machine's local time zone.
struct LocalTime {
  std::tm fields{};
  std::string zoneAbbreviation;  // empty where the zone has none (or the platform names none)
};

LocalTime localTime(std::time_t t);

}  // namespace kit
