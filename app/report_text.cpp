#include "app/report_text.h"

#include <algorithm>

#include "app/check_text.h"
#include "app/cycle_text.h"
#include "app/service_names.h"
#include "checks/services.h"
#include "kit/core/metadata.h"
#include "kit/core/text.h"
#include "probe/probe.h"

namespace dnslens {
namespace {

// Each of `lines` (strings or views) indented under a heading.
std::string section(std::string_view heading, const auto& lines) {
  std::string text = std::string(heading) + "\n";
  for (const auto& line : lines) (text += "  ").append(line) += "\n";
  return text;
}

constexpr std::string_view everyNameWords =
    " every name, even one that cannot exist: a login page or filter, not a resolver";

}  // namespace

std::string operatorDescription(const std::optional<OperatorCache::Entry>& entry) {
  if (!entry || entry->state == OperatorCache::State::pending) return "looking up\u2026";
  if (entry->state == OperatorCache::State::failed) return "operator unknown";
  return operatorText(entry->networks);
}

std::string addressDescription(const std::string& address,
                               const std::optional<OperatorCache::Entry>& entry,
                               const std::vector<std::string>& answersEveryName) {
  if (std::find(answersEveryName.begin(), answersEveryName.end(), address) !=
      answersEveryName.end())
    return "answers" + std::string(everyNameWords);
  return operatorDescription(entry);
}

std::string operatorLine(const std::string& address,
                         const std::optional<OperatorCache::Entry>& entry,
                         const std::vector<std::string>& answersEveryName) {
  return address + "  " + addressDescription(address, entry, answersEveryName);
}

std::string operatorTable(const std::vector<OperatorRow>& rows,
                          std::optional<std::size_t> pointedAt) {
  const bool marked = pointedAt && *pointedAt < rows.size();
  const auto line = [marked](const OperatorRow& row, std::string_view mark) {
    return (marked ? std::string(mark) + "\t" : "") + row.address + "\t" + row.description;
  };
  std::vector<std::string> lines;
  if (marked) lines.push_back(line(rows[*pointedAt], pointedMark));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!marked || i != *pointedAt) lines.push_back(line(rows[i], ""));
  }
  return kit::joined(lines, "\n");
}

std::string configuredResolverLine(const ConfiguredResolver& resolver,
                                   const std::optional<OperatorCache::Entry>& known) {
  const std::string entry = configuredEntryText(resolver);
  if (const PublicService* service = serviceOf(resolver.address))
    return entry + "  " + std::string(serviceName(*service));
  if (known && known->state == OperatorCache::State::known && !known->networks.empty())
    return entry + "  " + operatorText(known->networks);
  return entry;
}

std::string windowReport(const ShownWindow& shown) {
  // An answer every name gets says nothing of where a resolver's queries leave from.
  const std::string seen = shown.answersEveryName.empty()
                               ? shown.addressText
                               : "unknown \u2014 " + kit::listed(shown.answersEveryName) +
                                     (shown.answersEveryName.size() == 1 ? " answers" : " answer") +
                                     std::string(everyNameWords);
  std::string text = shown.program.empty() ? "" : shown.program + "\n";
  text += "Effective upstream resolver, as " + std::string(probeName) + " sees it: " + seen + "\n";
  if (!shown.operatorLines.empty()) text += section("Operators:", shown.operatorLines);
  if (!shown.reverseNames.empty())
    text += section("Reverse DNS:", kit::splitLines(shown.reverseNames));
  text += section("System-configured resolver(s):", kit::splitLines(shown.configured));
  if (!shown.checks.empty()) text += section("Checks:", shown.checks);
  text += shown.status + "\n" + shown.updated + "\n";
  if (!shown.history.empty()) text += section("Change history:", shown.history);
  return text;
}

std::string programVersion() {
  return kit::metadata().name + " " + kit::metadata().version;
}

}  // namespace dnslens
