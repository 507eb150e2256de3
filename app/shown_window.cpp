/*
 * Maps a probe's result and a round's report to the texts and addresses the window shows. The
 * probe gives the label texts and the input of the round; the round gives the check lines and the
 * addresses that answer every name. shownWindow joins both with the operators it asks `find` for.
 */
#include "app/shown_window.h"

#include <algorithm>

#include "app/bypass_text.h"
#include "app/check_text.h"
#include "app/cycle_text.h"

namespace dnslens {

CycleTexts cycleTexts(const probeResult& result, kit::Nanos interval) {
  // After a probe error the status text gets a zero interval instead of the refresh interval.
  return {addressText(result), reverseNamesText(result), configuredText(result),
          statusText(result, result.err ? kit::Nanos{0} : interval),
          lastUpdatedText(result.startedAt)};
}

std::vector<std::string> addressesShown(const probeResult& result) {
  return probeSucceeded(result) ? result.ips : std::vector<std::string>{};
}

PathCheckInput roundInput(const probeResult& result, bool ownQueries) {
  return {result.configured, addressesShown(result), ownQueries};
}

RoundShown shownRound(const PathReport& report, const std::vector<CheckId>& unconfirmed) {
  return {checkLines(report, unconfirmed), report.answersEveryName,
          trafficLines(report.trafficFindings)};
}

std::vector<std::string> amongEveryName(const std::vector<std::string>& addresses,
                                        const std::vector<std::string>& answersEveryName) {
  std::vector<std::string> found;
  for (const auto& address : addresses) {
    if (std::find(answersEveryName.begin(), answersEveryName.end(), address) !=
        answersEveryName.end())
      found.push_back(address);
  }
  return found;
}

ShownWindow shownWindow(const CycleTexts& texts, const std::vector<std::string>& addresses,
                        const OperatorFind& find, const RoundShown& round,
                        std::vector<std::string> history) {
  // Worked out before the loop, which needs it for each operator line, and moved into the result
  // only afterwards.
  auto everyName = amongEveryName(addresses, round.answersEveryName);
  std::vector<std::string> operatorLines;
  for (const auto& address : addresses)
    operatorLines.push_back(operatorLine(address, find(address), everyName));
  // The values follow the order of ShownWindow's fields; many are plain strings, so swapping two
  // would still compile and show them in the wrong place.
  return {texts.address,        std::move(operatorLines),
          texts.reverseNames,   texts.configured,
          round.lines,          texts.status,
          texts.updated,        std::move(history),
          std::move(everyName), programVersion()};
}

}  // namespace dnslens
