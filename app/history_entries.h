#pragma once

#include <deque>
#include <string>
#include <vector>

namespace dnslens {

// One line of the change history with the addresses it names, kept so that texts about a
// line are rendered from its values rather than read back out of it.
struct HistoryEntry {
  std::string line;
  std::vector<std::string> ips;
};

// The entries behind `lines`, a history list as shown: taken in order from `recorded`, every
// entry recorded so far, newest first, each before its line could be shown. Entries recorded
// after `lines` was set sit before them and are skipped; those after the last one taken can
// no longer show and are dropped from `recorded`. A line with no entry (none is expected)
// stands for itself, naming no address.
std::vector<HistoryEntry> shownEntries(const std::vector<std::string>& lines,
                                       std::deque<HistoryEntry>& recorded);

}  // namespace dnslens
