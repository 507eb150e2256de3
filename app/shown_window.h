#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/check_text.h"
#include "app/report_text.h"
#include "checks/round.h"
#include "kit/core/deadline.h"
#include "operators/cache.h"
#include "probe/probe.h"

// What the window shows after a probe and a round of checks, as the window's report and the
// report program both take it: one mapping from the facts to the shown texts.
namespace dnslens {

// How long a cycle's probe may take.
inline constexpr kit::Nanos probeDeadline = std::chrono::seconds(12);

// The texts of the window's labels.
struct CycleTexts {
  std::string address;  // the large text
  std::string reverseNames;
  std::string configured;
  std::string status;
  std::string updated;
};

// The labels' texts once a cycle has shown `result`, `interval` the refresh interval.
CycleTexts cycleTexts(const probeResult& result, kit::Nanos interval);

// The addresses of the large text for `result`: none when the probe failed.
std::vector<std::string> addressesShown(const probeResult& result);

// What the round of checks after `result` starts from; `ownQueries` is the path checks' switch.
PathCheckInput roundInput(const probeResult& result, bool ownQueries);

// What the window keeps of a round: its check lines, those of `unconfirmed` saying so (what
// the alarms found bad in too few rounds), and the egress addresses it found to be the answer
// to every name.
struct RoundShown {
  std::vector<std::string> lines;
  std::vector<std::string> answersEveryName;
  std::vector<std::string> trafficLines = {};  // the address tooltip's, under the operators
};
RoundShown shownRound(const PathReport& report, const std::vector<CheckId>& unconfirmed);

// Those of `addresses` among `answersEveryName`, in the order of `addresses`.
std::vector<std::string> amongEveryName(const std::vector<std::string>& addresses,
                                        const std::vector<std::string>& answersEveryName);

// What is known of the operator of an address.
using OperatorFind = std::function<std::optional<OperatorCache::Entry>(const std::string&)>;

// The window as its report tells it: the labels' `texts`, an operator line for each of
// `addresses` (those of the large text) as `find` knows it, `round`, the history lines, and
// the program's version.
ShownWindow shownWindow(const CycleTexts& texts, const std::vector<std::string>& addresses,
                        const OperatorFind& find, const RoundShown& round,
                        std::vector<std::string> history);

}  // namespace dnslens
