#include "kit/core/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "kit/core/windows_zone_names.h"
#include "support/zone_test.h"

namespace kit {
namespace {

using namespace std::chrono;

TEST_F(ZoneTest, NumericZoneNamesAsTheDataGivesThem) {
  const std::time_t march14 = system_clock::to_time_t(sys_days{2025y / March / 14} + 8h);
  const struct {
    const char* tz;
    const char* name;
  } rows[] = {
      {"Asia/Dubai", "+04"},    {"America/Sao_Paulo", "-03"}, {"Asia/Kolkata", "IST"},
      {"Europe/Berlin", "CET"}, {"<+0545>-5:45", "+0545"},    {"UTC0", "UTC"},
  };
  for (const auto& row : rows) {
    useZone(row.tz);
    EXPECT_EQ(localTime(march14).zoneAbbreviation, row.name) << row.tz;
  }
}

// Each Windows zone beside the time-zone database's zone for the same place (the usual
// Windows-to-database mapping). In January and in July the table must give the database's
// name for the half of the year in force, and nothing where the database's name is numeric.
TEST_F(ZoneTest, WindowsZoneNamesAgreeWithTheTimeZoneDatabase) {
  const struct {
    const char* keyName;
    const char* tz;
  } zones[] = {
      {"UTC", "Etc/UTC"},
      {"GMT Standard Time", "Europe/London"},
      {"Greenwich Standard Time", "Atlantic/Reykjavik"},
      {"Sao Tome Standard Time", "Africa/Sao_Tome"},
      {"W. Europe Standard Time", "Europe/Berlin"},
      {"Central Europe Standard Time", "Europe/Budapest"},
      {"Central European Standard Time", "Europe/Warsaw"},
      {"Romance Standard Time", "Europe/Paris"},
      {"W. Central Africa Standard Time", "Africa/Lagos"},
      {"E. Europe Standard Time", "Europe/Chisinau"},
      {"FLE Standard Time", "Europe/Kiev"},
      {"GTB Standard Time", "Europe/Bucharest"},
      {"Middle East Standard Time", "Asia/Beirut"},
      {"Egypt Standard Time", "Africa/Cairo"},
      {"West Bank Standard Time", "Asia/Hebron"},
      {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
      {"Libya Standard Time", "Africa/Tripoli"},
      {"South Africa Standard Time", "Africa/Johannesburg"},
      {"Namibia Standard Time", "Africa/Windhoek"},
      {"Sudan Standard Time", "Africa/Khartoum"},
      {"South Sudan Standard Time", "Africa/Juba"},
      {"E. Africa Standard Time", "Africa/Nairobi"},
      {"Israel Standard Time", "Asia/Jerusalem"},
      {"Russian Standard Time", "Europe/Moscow"},
      {"Pakistan Standard Time", "Asia/Karachi"},
      {"India Standard Time", "Asia/Calcutta"},
      {"China Standard Time", "Asia/Shanghai"},
      {"Taipei Standard Time", "Asia/Taipei"},
      {"Tokyo Standard Time", "Asia/Tokyo"},
      {"Korea Standard Time", "Asia/Seoul"},
      {"North Korea Standard Time", "Asia/Pyongyang"},
      {"W. Australia Standard Time", "Australia/Perth"},
      {"AUS Central Standard Time", "Australia/Darwin"},
      {"Cen. Australia Standard Time", "Australia/Adelaide"},
      {"E. Australia Standard Time", "Australia/Brisbane"},
      {"AUS Eastern Standard Time", "Australia/Sydney"},
      {"Tasmania Standard Time", "Australia/Hobart"},
      {"New Zealand Standard Time", "Pacific/Auckland"},
      {"Hawaiian Standard Time", "Pacific/Honolulu"},
      {"Aleutian Standard Time", "America/Adak"},
      {"Alaskan Standard Time", "America/Anchorage"},
      {"Pacific Standard Time", "America/Los_Angeles"},
      {"Pacific Standard Time (Mexico)", "America/Tijuana"},
      {"US Mountain Standard Time", "America/Phoenix"},
      {"Mountain Standard Time", "America/Denver"},
      {"Mountain Standard Time (Mexico)", "America/Mazatlan"},
      {"Yukon Standard Time", "America/Whitehorse"},
      {"Central Standard Time", "America/Chicago"},
      {"Central Standard Time (Mexico)", "America/Mexico_City"},
      {"Canada Central Standard Time", "America/Regina"},
      {"Central America Standard Time", "America/Guatemala"},
      {"Cuba Standard Time", "America/Havana"},
      {"Eastern Standard Time", "America/New_York"},
      {"US Eastern Standard Time", "America/Indianapolis"},
      {"Eastern Standard Time (Mexico)", "America/Cancun"},
      {"Haiti Standard Time", "America/Port-au-Prince"},
      {"Turks And Caicos Standard Time", "America/Grand_Turk"},
      {"Atlantic Standard Time", "America/Halifax"},
      {"Newfoundland Standard Time", "America/St_Johns"},
      // Numeric in the database: the caller falls back to the offset.
      {"Arabian Standard Time", "Asia/Dubai"},
      {"E. South America Standard Time", "America/Sao_Paulo"},
      {"SA Pacific Standard Time", "America/Bogota"},
      {"Singapore Standard Time", "Asia/Singapore"},
      {"Turkey Standard Time", "Europe/Istanbul"},
      {"West Pacific Standard Time", "Pacific/Port_Moresby"},
  };
  const sys_days instants[] = {2025y / January / 15, 2025y / July / 15};
  for (const auto& zone : zones) {
    useZone(zone.tz);
    for (const sys_days day : instants) {
      std::tm fields{};
      const std::time_t at = system_clock::to_time_t(day + 12h);
      localtime_r(&at, &fields);
      const std::string name = fields.tm_zone;
      const bool numeric = name.front() == '+' || name.front() == '-';
      EXPECT_EQ(windowsZoneAbbreviation(zone.keyName, fields.tm_isdst > 0), numeric ? "" : name)
          << zone.keyName << " / " << zone.tz << (day == instants[0] ? " in January" : " in July");
    }
  }
}

TEST(WindowsZoneTest, UnknownKeyNamesHaveNoAbbreviation) {
  for (const char* key : {"", "Nowhere Standard Time", "w. europe standard time", "UTC+12"}) {
    EXPECT_EQ(windowsZoneAbbreviation(key, false), "") << key;
    EXPECT_EQ(windowsZoneAbbreviation(key, true), "") << key;
  }
}

}  // namespace
}  // namespace kit
