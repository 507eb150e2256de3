#include "app/report_text.h"

#include "app/cycle_text.h"
#include "kit/ui/text_layout.h"
#include "probe/path_checks.h"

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

std::string configuredResolverLine(const std::string& entry,
                                   const std::optional<OperatorCache::Entry>& known) {
  if (const PublicService* service = serviceOf(entry))
    return entry + "  " + std::string(service->name);
  if (known && known->state == OperatorCache::State::known && !known->networks.empty())
    return entry + "  " + operatorText(known->networks);
  return entry;
}

std::string windowReport(const ShownWindow& shown) {
  std::string text = "Effective upstream resolver, as " + std::string(probeName) +
                     " sees it: " + shown.addressText + "\n";
  if (!shown.operatorLines.empty()) text += section("Operators:", shown.operatorLines);
  if (!shown.reverseNames.empty())
    text += section("Reverse DNS:", kit::splitLines(shown.reverseNames));
  text += section("System-configured resolver(s):", kit::splitLines(shown.configured));
  if (!shown.checks.empty()) text += section("Checks:", shown.checks);
  text += shown.status + "\n" + shown.updated + "\n";
  if (!shown.history.empty()) text += section("Change history:", shown.history);
  return text;
}

}  // namespace dnslens
