#include "app/interval.h"

#include <gtest/gtest.h>

#include <limits>

namespace dnslens {
namespace {

using namespace std::chrono_literals;

TEST(IntervalTest, HumanIntervalGivesTableLabelOrDurationText) {
  struct Row {
    kit::Nanos d;
    std::string text;
  };
  const Row rows[] = {
      {30s, "30 seconds"},
      {60s, "1 minute"},
      {300s, "5 minutes"},
      {600s, "10 minutes"},
      {900s, "15 minutes"},
      {1800s, "30 minutes"},
      {3600s, "1 hour"},
      {0ns, "0s"},
      {45s, "45s"},
      {90s, "1m30s"},
      {120s, "2m0s"},
      {5400s, "1h30m0s"},
      {7200s, "2h0m0s"},
      {-30s, "-30s"},
      {1500ms, "1.5s"},
      {3601s + 5ns, "1h0m1.000000005s"},
      {2ms, "2ms"},
      {1234567ns, "1.234567ms"},
      {1500ns, "1.5\u00b5s"},
      {1us, "1\u00b5s"},
      {999ns, "999ns"},
      {-1ns, "-1ns"},
      {360000h, "360000h0m0s"},
      {kit::Nanos(std::numeric_limits<std::int64_t>::min()), "-2562047h47m16.854775808s"},
      {kit::Nanos(std::numeric_limits<std::int64_t>::max()), "2562047h47m16.854775807s"},
  };
  for (const auto& row : rows) EXPECT_EQ(humanInterval(row.d), row.text) << row.d.count();
}

TEST(IntervalTest, TableRowsFoundByLabelAndStoredAsWholeSeconds) {
  const std::int64_t seconds[] = {30, 60, 300, 600, 900, 1800, 3600};
  for (std::size_t i = 0; i < intervalOptions.size(); ++i) {
    const auto& option = intervalOptions[i];
    EXPECT_EQ(findIntervalByLabel(option.label), &option);
    EXPECT_EQ(storedSeconds(option.duration), seconds[i]) << option.label;
  }
  EXPECT_EQ(findIntervalByLabel("5 Minutes"), nullptr);
  EXPECT_EQ(findIntervalByLabel(""), nullptr);
  EXPECT_EQ(storedSeconds(1999ms), 1);
  EXPECT_EQ(storedSeconds(-1500ms), -1);
}

TEST(IntervalTest, StoredSecondsOutsideTheUsableRangeGiveFiveMinutes) {
  struct Row {
    std::int64_t stored;
    kit::Nanos interval;
  };
  const Row rows[] = {
      {0, 300s},
      {-5, 300s},
      {90, 90s},
      {300, 300s},
      {9223372036, 9223372036s},  // the largest count that fits in nanoseconds
      {9223372037, 300s},
      {std::numeric_limits<std::int64_t>::max(), 300s},
      {std::numeric_limits<std::int64_t>::min(), 300s},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(intervalFromStoredSeconds(row.stored), row.interval) << row.stored;
  }
}

}  // namespace
}  // namespace dnslens
