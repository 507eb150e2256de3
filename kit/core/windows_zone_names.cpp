#include "kit/core/windows_zone_names.h"

#include <algorithm>
#include <iterator>

namespace kit {
namespace {

struct ZoneNames {
  std::string_view keyName;
  const char* standard;
  const char* daylight;  // empty where the zone keeps no daylight time
};

// The abbreviations the zones' own people use (and the time-zone database gives). Zones
// whose database names are numeric, such as "Arabian Standard Time" (+04), are left out, so
// the caller shows the numeric offset for them.
constexpr ZoneNames windowsZones[] = {
    {"UTC", "UTC", ""},
    {"GMT Standard Time", "GMT", "BST"},
    {"Greenwich Standard Time", "GMT", ""},
    {"Sao Tome Standard Time", "GMT", ""},
    {"W. Europe Standard Time", "CET", "CEST"},
    {"Central Europe Standard Time", "CET", "CEST"},
    {"Central European Standard Time", "CET", "CEST"},
    {"Romance Standard Time", "CET", "CEST"},
    {"W. Central Africa Standard Time", "WAT", ""},
    {"E. Europe Standard Time", "EET", "EEST"},
    {"FLE Standard Time", "EET", "EEST"},
    {"GTB Standard Time", "EET", "EEST"},
    {"Middle East Standard Time", "EET", "EEST"},
    {"Egypt Standard Time", "EET", "EEST"},
    {"West Bank Standard Time", "EET", "EEST"},
    {"Kaliningrad Standard Time", "EET", ""},
    {"Libya Standard Time", "EET", ""},
    {"South Africa Standard Time", "SAST", ""},
    {"Namibia Standard Time", "CAT", ""},
    {"Sudan Standard Time", "CAT", ""},
    {"South Sudan Standard Time", "CAT", ""},
    {"E. Africa Standard Time", "EAT", ""},
    {"Israel Standard Time", "IST", "IDT"},
    {"Russian Standard Time", "MSK", ""},
    {"Pakistan Standard Time", "PKT", ""},
    {"India Standard Time", "IST", ""},
    {"China Standard Time", "CST", ""},
    {"Taipei Standard Time", "CST", ""},
    {"Tokyo Standard Time", "JST", ""},
    {"Korea Standard Time", "KST", ""},
    {"North Korea Standard Time", "KST", ""},
    {"W. Australia Standard Time", "AWST", ""},
    {"AUS Central Standard Time", "ACST", ""},
    {"Cen. Australia Standard Time", "ACST", "ACDT"},
    {"E. Australia Standard Time", "AEST", ""},
    {"AUS Eastern Standard Time", "AEST", "AEDT"},
    {"Tasmania Standard Time", "AEST", "AEDT"},
    {"New Zealand Standard Time", "NZST", "NZDT"},
    {"Hawaiian Standard Time", "HST", ""},
    {"Aleutian Standard Time", "HST", "HDT"},
    {"Alaskan Standard Time", "AKST", "AKDT"},
    {"Pacific Standard Time", "PST", "PDT"},
    {"Pacific Standard Time (Mexico)", "PST", "PDT"},
    {"US Mountain Standard Time", "MST", ""},
    {"Mountain Standard Time", "MST", "MDT"},
    {"Mountain Standard Time (Mexico)", "MST", ""},
    {"Yukon Standard Time", "MST", ""},
    {"Central Standard Time", "CST", "CDT"},
    {"Central Standard Time (Mexico)", "CST", ""},
    {"Canada Central Standard Time", "CST", ""},
    {"Central America Standard Time", "CST", ""},
    {"Cuba Standard Time", "CST", "CDT"},
    {"Eastern Standard Time", "EST", "EDT"},
    {"US Eastern Standard Time", "EST", "EDT"},
    {"Eastern Standard Time (Mexico)", "EST", ""},
    {"Haiti Standard Time", "EST", "EDT"},
    {"Turks And Caicos Standard Time", "EST", "EDT"},
    {"Atlantic Standard Time", "AST", "ADT"},
    {"Newfoundland Standard Time", "NST", "NDT"},
};

}  // namespace

std::string windowsZoneAbbreviation(std::string_view keyName, bool daylight) {
  const auto* zone = std::find_if(std::begin(windowsZones), std::end(windowsZones),
                                  [&](const ZoneNames& z) { return z.keyName == keyName; });
  if (zone == std::end(windowsZones)) return {};
  return daylight ? zone->daylight : zone->standard;
}

}  // namespace kit
