#include "app/cycle_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "support/zone_test.h"

namespace dnslens {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(CycleTextTest, EveryOutcomeGivesItsTexts) {
  struct Row {
    const char* name;
    probeResult result;
    kit::Nanos interval;
    bool ok;
    std::string address;
    std::string reverse;
    std::string configured;
    std::string status;
  };
  const Row rows[] = {
      {"error",
       {{}, {}, {{"192.168.1.1"}}, {}, 12s, "lookup whoami.akamai.net: i/o timeout"},
       300s,
       false,
       "lookup failed",
       "",
       "192.168.1.1",
       "Error: lookup whoami.akamai.net: i/o timeout"},
      {"no records",
       {{}, {}, {}, {}, 12ms, std::nullopt},
       300s,
       false,
       "no records returned",
       "",
       "(not available on this OS)",
       "OK \u00b7 query took 12 ms \u00b7 auto-refresh every 5 minutes"},
      {"no reverse name",
       {{"1.2.3.4", "5.6.7.8"},
        {},
        {{"10.0.0.1"}, {"fe80::1", "eth0"}, {"192.0.2.1", "", true}, {"fe80::2", "wlan0", true}},
        {},
        900us,
        std::nullopt},
       90s,
       true,
       "1.2.3.4    5.6.7.8",
       "(no reverse DNS record)",
       "10.0.0.1\nfe80::1%eth0\n192.0.2.1 (via systemd-resolved)\nfe80::2%wlan0 (via "
       "systemd-resolved)",
       "OK \u00b7 query took 0 ms \u00b7 auto-refresh every 1m30s"},
      {"only the second named",
       {{"1.2.3.4", "5.6.7.8"}, {{"5.6.7.8", "b.example."}}, {}, {}, 1999990us, std::nullopt},
       60s,
       true,
       "1.2.3.4    5.6.7.8",
       "5.6.7.8  \u2192  b.example.",
       "(not available on this OS)",
       "OK \u00b7 query took 1999 ms \u00b7 auto-refresh every 1 minute"},
      // A name from the network reaches a terminal in the report: no control character.
      {"both named, one with a terminal escape and a line feed",
       {{"1.2.3.4", "5.6.7.8"},
        {{"5.6.7.8", "b.example.\x1b[2J\n"}, {"1.2.3.4", "a.example."}},
        {},
        {},
        1ms,
        std::nullopt},
       300s,
       true,
       "1.2.3.4    5.6.7.8",
       "1.2.3.4  \u2192  a.example.\n5.6.7.8  \u2192  b.example.?[2J?",
       "(not available on this OS)",
       "OK \u00b7 query took 1 ms \u00b7 auto-refresh every 5 minutes"},
      {"empty name",
       {{"1.2.3.4"}, {{"1.2.3.4", ""}}, {}, {}, 0ns, std::nullopt},
       300s,
       true,
       "1.2.3.4",
       "1.2.3.4  \u2192  ",
       "(not available on this OS)",
       "OK \u00b7 query took 0 ms \u00b7 auto-refresh every 5 minutes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(probeSucceeded(row.result), row.ok);
    EXPECT_EQ(addressText(row.result), row.address);
    EXPECT_EQ(reverseNamesText(row.result), row.reverse);
    EXPECT_EQ(configuredText(row.result), row.configured);
    EXPECT_EQ(statusText(row.result, row.interval), row.status);
  }
}

TEST(CycleTextTest, QueryingStatusNamesTheProbe) {
  EXPECT_EQ(queryingStatus(), "Querying whoami.akamai.net \u2026");
}

using LocalZoneTest = ZoneTest;

TEST_F(LocalZoneTest, LastUpdatedNamesTheZoneOrItsOffset) {
  struct Row {
    const char* tz;
    sys_seconds at;
    std::string text;
  };
  const sys_days march14 = 2025y / March / 14;
  const Row rows[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", march14 + 8h + 26min + 53s,
       "Last updated: 2025-03-14 09:26:53 CET"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2025y / July / 1} + 22h + 5min,
       "Last updated: 2025-07-02 00:05:00 CEST"},
      {"<+0330>-3:30", march14 + 8h + 26min + 53s, "Last updated: 2025-03-14 11:56:53 +0330"},
      {"<-03>3", march14 + 1h, "Last updated: 2025-03-13 22:00:00 -03"},
      {"Asia/Dubai", march14 + 8h + 26min + 53s, "Last updated: 2025-03-14 12:26:53 +04"},
      {"UTC0", march14, "Last updated: 2025-03-14 00:00:00 UTC"},
  };
  for (const auto& row : rows) {
    useZone(row.tz);
    EXPECT_EQ(lastUpdatedText(row.at + 999ms), row.text) << row.tz;
  }
}

TEST_F(LocalZoneTest, HistoryLineShowsLocalTimeAndChange) {
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const auto at = sys_days{2025y / March / 14} + 8h + 6min + 3s;
  const std::vector<std::string> ips{"1.2.3.4", "5.6.7.8"};
  EXPECT_EQ(historyLine(at, ips, false), "09:06:03   1.2.3.4, 5.6.7.8");
  EXPECT_EQ(historyLine(at, ips, true), "09:06:03   1.2.3.4, 5.6.7.8  (changed)");
  EXPECT_EQ(addressKey(ips), "1.2.3.4,5.6.7.8");
}

TEST(HistoryTest, PrependKeepsTheNewestFifty) {
  std::vector<std::string> lines;
  for (int i = 0; i < 49; ++i) lines = withLinePrepended(lines, "line " + std::to_string(i));
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines.front(), "line 48");
  EXPECT_EQ(lines.back(), "line 0");

  lines = withLinePrepended(lines, "line 49");
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.back(), "line 0");

  lines = withLinePrepended(lines, "line 50");
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(), "line 50");
  EXPECT_EQ(lines[1], "line 49");
  EXPECT_EQ(lines.back(), "line 1");
}

}  // namespace
}  // namespace dnslens
