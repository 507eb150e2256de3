#include "kit/core/local_time.h"

namespace kit {

LocalTime localTime(std::time_t t) {
  LocalTime local;
  localtime_r(&t, &local.fields);
  if (local.fields.tm_zone != nullptr) local.zoneAbbreviation = local.fields.tm_zone;
  return local;
}

}  // namespace kit
