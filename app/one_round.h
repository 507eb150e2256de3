#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/check_text.h"
#include "app/operator_watch.h"
#include "app/report_text.h"
#include "checks/round.h"
#include "kit/core/deadline.h"
#include "kit/core/preference_codec.h"
#include "operators/cache.h"
#include "probe/probe.h"

// One probe and one round of checks, run to their end: what the report program tells.
namespace dnslens {

// What the round reaches outside the program; the report program gives the real ones, tests
// fakes.
struct RoundSeams {
  std::function<probeResult(const kit::Deadline&)> probe;
  OperatorWatch::Lookup operatorLookup;
  std::function<PathReport(const PathCheckInput&, const NetworksOf&)> pathChecks;
};

// What the preference file sets for the round, as the window takes it.
struct RoundPreferences {
  bool operatorLookups = true;
  bool pathChecks = true;
  kit::Nanos interval{};  // the window's refresh interval, which its status line names
};
RoundPreferences roundPreferences(const kit::PreferenceObject& stored);

struct OneRound {
  probeResult probe;
  PathReport checks;
  // The checks it found bad, which one round cannot confirm as the window's next round does.
  std::vector<CheckId> unconfirmed;
  // What is known of the operator of each address of the large text, in its order.
  std::vector<std::optional<OperatorCache::Entry>> operators;
  ShownWindow shown;  // what the window would show after them
};

// The probe, then the round and the operators of the probe's addresses side by side, as the
// window runs them after a probe; blocks until all are done, which their deadlines bound.
OneRound runOneRound(const RoundSeams& seams, const RoundPreferences& preferences);

}  // namespace dnslens
