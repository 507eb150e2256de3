/*
 * Runs one probe, then looks up the operators of its addresses while the path checks run, and
 * gathers results and window texts into one value. Both sides share one OperatorWatch, whose
 * entries are read for the result once the lookups have ended.
 */
#include "app/one_round.h"

#include <future>

#include "app/cycle_text.h"
#include "app/interval.h"
#include "app/path_check_watch.h"
#include "app/shown_window.h"

namespace dnslens {

RoundPreferences roundPreferences(const kit::PreferenceObject& stored) {
  return {stored.switchOn(operatorLookupsKey), stored.switchOn(pathChecksKey),
          intervalFromStoredSeconds(stored.intOr(intervalKey, defaultIntervalSeconds))};
}

OneRound runOneRound(const RoundSeams& seams, const RoundPreferences& preferences) {
  OneRound round;
  round.probe = seams.probe(kit::Deadline::after(probeDeadline));
  // The callbacks do nothing, since this function reads the watch itself. With lookups switched
  // off, the lookup gives no answer and reaches no network.
  OperatorWatch operators(
      [&](const std::string& address) -> std::optional<KnownOperators> {
        if (!preferences.operatorLookups) return std::nullopt;
        return seams.operatorLookup(address);
      },
      [] {}, [](const NetworkChange&) {});
  const std::vector<std::string> addresses = addressesShown(round.probe);
  // The task holds references to `operators` and `addresses`. Both are declared before the future,
  // whose destructor waits for the task, so they outlive it even if the checks throw.
  auto lookups = std::async(std::launch::async, [&] { operators.lookUpNow(addresses); });
  round.checks = seams.pathChecks(
      roundInput(round.probe, preferences.pathChecks),
      [&operators](const std::string& address) { return operators.networksOf(address); });
  // Must come before the finds below, which would otherwise miss operators still being looked up.
  lookups.get();
  // A single run knows no provider network from before it: a tunnel is told as information.
  if (round.checks.traffic)
    round.checks.trafficFindings = ProviderNetwork{}.judge(*round.checks.traffic);

  const OperatorFind find = [&operators](const std::string& address) {
    return operators.find(address);
  };
  for (const auto& address : addresses) round.operators.push_back(find(address));
  CheckAlarms alarms;
  alarms.after(round.checks);
  round.unconfirmed = alarms.unconfirmed();
  std::vector<std::string> history;
  if (!addresses.empty()) history.push_back(historyLine(round.probe.startedAt, addresses, false));
  round.shown = shownWindow(cycleTexts(round.probe, preferences.interval), addresses, find,
                            shownRound(round.checks, round.unconfirmed), std::move(history));
  return round;
}

}  // namespace dnslens
