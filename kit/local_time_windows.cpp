#include <windows.h>

#include "kit/local_time.h"

namespace kit {
namespace {

// Zone key names are plain ASCII; anything else matches no abbreviation.
std::string asciiKeyName(const wchar_t* name) {
  std::string out;
  for (; *name != L'\0'; ++name) {
    if (*name > 0x7f) return {};
    out += static_cast<char>(*name);
  }
  return out;
}

}  // namespace

// Windows names its zones in full ("W. Europe Standard Time"), so the abbreviation comes
// from a table keyed by the zone's key name.
LocalTime localTime(std::time_t t) {
  LocalTime local;
  localtime_s(&local.fields, &t);
  DYNAMIC_TIME_ZONE_INFORMATION zone = {};
  if (GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
    local.zoneAbbreviation =
        windowsZoneAbbreviation(asciiKeyName(zone.TimeZoneKeyName), local.fields.tm_isdst > 0);
  }
  return local;
}

}  // namespace kit
