#include "kit/local_time.h"

namespace kit {

LocalTime localTime(std::time_t t) {
  LocalTime local;
  localtime_r(&t, &local.fields);
  const std::string zone = local.fields.tm_zone ? local.fields.tm_zone : "";
  // The time-zone data stands in a numeric name such as "+04" for a zone without one.
  if (!zone.empty() && zone.front() != '+' && zone.front() != '-') local.zoneAbbreviation = zone;
  return local;
}

}  // namespace kit
