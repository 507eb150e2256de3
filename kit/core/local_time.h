#pragma once

#include <ctime>
#include <string>

namespace kit {

// A moment in the machine's local time zone.
struct LocalTime {
  std::tm fields{};
  // As the platform's zone data names the zone, numeric names such as "+04" included; empty
  // where it names none.
  std::string zoneAbbreviation;
};

LocalTime localTime(std::time_t t);

}  // namespace kit
