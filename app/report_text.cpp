#include "app/report_text.h"

#include "app/cycle_text.h"
#include "kit/ui/text_layout.h"

namespace dnslens {
namespace {

// Each of `lines` (strings or views) indented under a heading.
std::string section(std::string_view heading, const auto& lines) {
  std::string text = std::string(heading) + "\n";
  for (const auto& line : lines) (text += "  ").append(line) += "\n";
  return text;
}

}  // namespace

std::string operatorLine(const std::string& address,
                         const std::optional<OperatorCache::Entry>& entry) {
  const std::string gap = "  ";
  if (!entry || entry->state == OperatorCache::State::pending)
    return address + gap + "looking up\u2026";
  if (entry->state == OperatorCache::State::failed) return address + gap + "operator unknown";
  return address + gap + operatorText(entry->networks);
}

std::vector<std::string> historyAddresses(std::string_view line) {
  const std::size_t start = line.find(historyTimeSeparator);
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start + std::string_view(historyTimeSeparator).size());
  if (line.ends_with(historyChangedMark))
    line.remove_suffix(std::string_view(historyChangedMark).size());
  std::vector<std::string> addresses;
  while (!line.empty()) {
    const std::size_t end = std::min(line.find(historySeparator), line.size());
    addresses.emplace_back(line.substr(0, end));
    line.remove_prefix(std::min(end + std::string_view(historySeparator).size(), line.size()));
  }
  return addresses;
}

std::string windowReport(const shownWindow& shown) {
  std::string text = "Effective upstream resolver, as " + std::string(probeName) +
                     " sees it: " + shown.addressText + "\n";
  if (!shown.operatorLines.empty()) text += section("Operators:", shown.operatorLines);
  if (!shown.reverseNames.empty())
    text += section("Reverse DNS:", kit::splitLines(shown.reverseNames));
  text += section("System-configured resolver(s):", kit::splitLines(shown.configured));
  text += shown.status + "\n" + shown.updated + "\n";
  if (!shown.history.empty()) text += section("Change history:", shown.history);
  return text;
}

}  // namespace dnslens
