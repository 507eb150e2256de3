#include <windows.h>

#include "kit/core/local_time.h"
#include "kit/core/utf16_windows.h"
#include "kit/core/windows_zone_names.h"

namespace kit {

// Windows names its zones in full ("W. Europe Standard Time"), so the abbreviation comes
// from a table keyed by the zone's key name.
LocalTime localTime(std::time_t t) {
  LocalTime local;
  localtime_s(&local.fields, &t);
  DYNAMIC_TIME_ZONE_INFORMATION zone = {};
  if (GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
    local.zoneAbbreviation =
        windowsZoneAbbreviation(fromUtf16(zone.TimeZoneKeyName, std::size(zone.TimeZoneKeyName)),
                                local.fields.tm_isdst > 0);
  }
  return local;
}

}  // namespace kit
