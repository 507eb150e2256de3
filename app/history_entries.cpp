#include "app/history_entries.h"

#include <algorithm>
#include <iterator>

namespace dnslens {

std::vector<HistoryEntry> shownEntries(const std::vector<std::string>& lines,
                                       std::deque<HistoryEntry>& recorded) {
  std::vector<HistoryEntry> shown;
  auto next = recorded.begin();
  for (const auto& line : lines) {
    const auto found = std::find_if(next, recorded.end(),
                                    [&](const HistoryEntry& entry) { return entry.line == line; });
    if (found == recorded.end()) {
      shown.push_back({line, {}});
      continue;
    }
    shown.push_back(*found);
    next = std::next(found);
  }
  recorded.erase(next, recorded.end());
  return shown;
}

}  // namespace dnslens
