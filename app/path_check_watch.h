#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/check_text.h"
#include "app/notice_gate.h"
#include "app/shown_window.h"
#include "checks/round.h"
#include "kit/core/latest_worker.h"
#include "kit/core/mutex.h"

namespace dnslens {

// The switch of the path checks. Off: no direct probes, no subnet or DNSSEC queries, nothing
// asked of the system's resolver service.
inline constexpr const char* pathChecksKey = "path_checks";

// Which checks turned bad since the round before: a check that turned to intercepted in two
// rounds in a row, a subnet that started being forwarded, names that do not exist answered,
// and, once known good, DNSSEC validation or encryption lost. Each check keeps its state until
// a round says either way, so a round without an answer neither repeats nor clears an alarm.
// Thread-free.
class CheckAlarms {
 public:
  // The checks that turned bad in `report`.
  std::vector<TurnedCheck> after(const PathReport& report);
  // The checks the rounds so far found bad, but in too few rounds in a row to turn: an
  // interception one round found.
  std::vector<CheckId> unconfirmed() const;

 private:
  // What the rounds that told either way said of a check.
  struct Told {
    bool everGood = false;
    int badInARow = 0;
    bool unconfirmed = false;  // bad, in too few rounds in a row to turn
  };
  // `badAtFirst`: whether a check found bad in its first round turned bad; a loss needs a
  // known good state before it.
  void note(const CheckId& id, bool bad, bool badAtFirst, TurnedCheck turn,
            std::vector<TurnedCheck>& turned);
  std::map<CheckId, Told> told_;
  // The turn of each check bad since it turned.
  std::map<CheckId, TurnedCheck> turnedBad_;
};

// The checks that turned bad and have not been told yet, so that a notice held back by the
// gate tells every one of its kind that turned meanwhile and still holds. Safe from any
// thread.
class CheckNotices {
 public:
  // Keeps each turn to bad; a cleared one takes its check's untold turn back.
  void turned(const std::vector<TurnedCheck>& turned) EXCLUDES(mu_);
  // The notice of the untold checks of `kind`, which it then takes as told; none when there
  // are none.
  std::optional<Notice> compose(NoticeKind kind) EXCLUDES(mu_);

 private:
  kit::Mutex mu_;
  std::vector<TurnedCheck> untold_ GUARDED_BY(mu_);
};

// Runs the path checks after each probe on a worker of their own, so that no cycle waits for
// them; a round not started yet is replaced by a newer one.
class PathCheckWatch {
 public:
  using Run = std::function<PathReport(const PathCheckInput&)>;
  // `learned` runs after each round, `turned` after one in which checks turned bad; both on
  // the watch's thread.
  PathCheckWatch(Run run, std::function<void()> learned,
                 std::function<void(const std::vector<TurnedCheck>& turned)> turned);

  // Hands over a probe's findings without waiting. Safe from any thread.
  void submit(PathCheckInput input);
  // One line per check of the last round; none before the first. Safe from any thread.
  std::vector<std::string> lines() const EXCLUDES(mu_);
  // Those of `addresses` that the last round found to be the answer to every name. Safe from
  // any thread.
  std::vector<std::string> answersEveryName(const std::vector<std::string>& addresses) const
      EXCLUDES(mu_);
  // What the window keeps of the last round. Safe from any thread.
  RoundShown shown() const EXCLUDES(mu_);

 private:
  void runRound(const PathCheckInput& input) EXCLUDES(mu_);

  Run run_;
  std::function<void()> learned_;
  std::function<void(const std::vector<TurnedCheck>&)> turned_;
  CheckAlarms alarms_;        // the worker's own
  ProviderNetwork provider_;  // the worker's own
  mutable kit::Mutex mu_;
  RoundShown shown_ GUARDED_BY(mu_);
  // Last, so that it goes first: it waits for the round under way, which the queries'
  // deadlines bound.
  kit::LatestWorker worker_;
};

}  // namespace dnslens
