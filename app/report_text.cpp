#include "app/report_text.h"

#include "app/cycle_text.h"

namespace dnslens {
namespace {

// Each line of `lines` (line-feed separated, or a list) indented under a heading.
std::string section(std::string_view heading, const std::vector<std::string>& lines) {
  std::string text = std::string(heading) + "\n";
  for (const auto& line : lines) text += "  " + line + "\n";
  return text;
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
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

std::string windowReport(const shownWindow& shown) {
  std::string text = "Effective upstream resolver, as " + std::string(probeName) +
                     " sees it: " + shown.addressText + "\n";
  if (!shown.operatorLines.empty()) text += section("Operators:", shown.operatorLines);
  if (!shown.reverseNames.empty()) text += section("Reverse DNS:", linesOf(shown.reverseNames));
  text += section("System-configured resolver(s):", linesOf(shown.configured));
  text += shown.status + "\n" + shown.updated + "\n";
  if (!shown.history.empty()) text += section("Change history:", shown.history);
  return text;
}

}  // namespace dnslens
