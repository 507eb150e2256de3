#include "kit/core/local_time.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "kit/core/utf16_windows.h"
#include "kit/core/windows_zone_names.h"

namespace kit {
namespace {

// Wine gives the Windows zone that matches the host's; whichever it is, the local time names
// it by its key name and the daylight flag of that instant.
TEST(WindowsLocalTimeTest, NamesTheZoneTheSystemReports) {
  DYNAMIC_TIME_ZONE_INFORMATION zone = {};
  ASSERT_NE(GetDynamicTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
  const std::string keyName = fromUtf16(zone.TimeZoneKeyName, std::size(zone.TimeZoneKeyName));
  ASSERT_FALSE(keyName.empty());

  const LocalTime local = localTime(std::time(nullptr));
  const bool daylight = local.fields.tm_isdst > 0;
  std::printf("zone \"%s\"%s: \"%s\"\n", keyName.c_str(), daylight ? " (daylight)" : "",
              local.zoneAbbreviation.c_str());
  EXPECT_EQ(local.zoneAbbreviation, windowsZoneAbbreviation(keyName, daylight));
}

}  // namespace
}  // namespace kit
