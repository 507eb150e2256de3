#include "app/history_entries.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace dnslens {
namespace {

using Lines = std::vector<std::string>;

// The addresses of each entry, in order.
std::vector<Lines> addressesOf(const std::vector<HistoryEntry>& entries) {
  std::vector<Lines> addresses;
  for (const auto& entry : entries) addresses.push_back(entry.ips);
  return addresses;
}

Lines linesOf(const std::deque<HistoryEntry>& entries) {
  Lines lines;
  for (const auto& entry : entries) lines.push_back(entry.line);
  return lines;
}

// The list as shown may lag behind what was recorded, have lost its oldest lines, or hold
// equal lines; every row gets its own entry and `recorded` keeps what can still show.
TEST(HistoryEntries, EachShownLineGetsItsRecordedEntry) {
  struct Case {
    const char* name;
    std::deque<HistoryEntry> recorded;
    Lines shown;
    std::vector<Lines> addresses;
    Lines kept;
  };
  const HistoryEntry newest{"10:00:03   192.0.2.3  (changed)", {"192.0.2.3"}};
  const HistoryEntry middle{"10:00:02   192.0.2.2, 192.0.2.9  (changed)",
                            {"192.0.2.2", "192.0.2.9"}};
  const HistoryEntry oldest{"10:00:01   192.0.2.1", {"192.0.2.1"}};
  const Case cases[] = {
      {"in step",
       {newest, middle, oldest},
       {newest.line, middle.line, oldest.line},
       {newest.ips, middle.ips, oldest.ips},
       {newest.line, middle.line, oldest.line}},
      {"a newer entry not shown yet",
       {newest, middle, oldest},
       {middle.line, oldest.line},
       {middle.ips, oldest.ips},
       {newest.line, middle.line, oldest.line}},
      {"the oldest line gone",
       {newest, middle, oldest},
       {newest.line, middle.line},
       {newest.ips, middle.ips},
       {newest.line, middle.line}},
      {"nothing shown yet", {oldest}, {}, {}, {}},
      {"equal lines, each its own entry",
       {{oldest.line, {"first"}}, {oldest.line, {"second"}}},
       {oldest.line, oldest.line},
       {{"first"}, {"second"}},
       {oldest.line, oldest.line}},
      {"a line never recorded stands for itself",
       {oldest},
       {"other", oldest.line},
       {{}, oldest.ips},
       {oldest.line}},
  };
  for (Case c : cases) {  // a copy: its recorded entries change
    SCOPED_TRACE(c.name);
    const std::vector<HistoryEntry> entries = shownEntries(c.shown, c.recorded);
    Lines lines;
    for (const auto& entry : entries) lines.push_back(entry.line);
    EXPECT_EQ(lines, c.shown);
    EXPECT_EQ(addressesOf(entries), c.addresses);
    EXPECT_EQ(linesOf(c.recorded), c.kept);
  }
}

}  // namespace
}  // namespace dnslens
