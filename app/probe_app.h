#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/history_entries.h"
#include "app/notice_gate.h"
#include "app/operator_watch.h"
#include "app/path_check_watch.h"
#include "kit/core/bound.h"
#include "kit/core/deadline.h"
#include "kit/core/mutex.h"
#include "kit/core/sync.h"
#include "kit/core/task_timer.h"
#include "kit/ui/application.h"
#include "kit/ui/theme.h"
#include "kit/ui/window.h"
#include "probe/probe.h"

namespace dnslens {

// What a cycle reaches outside the program; start-up gives the real ones, tests fakes.
struct AppSeams {
  // The probe a cycle runs.
  std::function<probeResult(const kit::Deadline&)> probe = [](const kit::Deadline& d) {
    return performLookup(d);
  };
  // Who operates an address, looked up after a cycle on the operator watch's thread, and by
  // the checks for what the watch does not know yet.
  OperatorWatch::Lookup operatorLookup = nullptr;
  // A round of the path checks, after a cycle on the checks' own thread; the networks of an
  // address come from the operator watch's cache.
  std::function<PathReport(const PathCheckInput&, const NetworksOf&)> pathChecks = nullptr;
  // Shows a desktop notification of `kind`, or updates the one of that kind shown, never
  // another kind's; none when empty. It returns at once (the desktop is reached from a thread
  // of its own), and runs under the notice gate's lock.
  std::function<void(NoticeKind kind, const std::string& summary, const std::string& body)> notify;
  // Paces the notices.
  std::shared_ptr<kit::TaskTimer> noticeTimer = std::make_shared<kit::ThreadTaskTimer>();
};

// The controller shared by the UI thread and the scheduler thread; one for the whole run.
class probeApp {
 public:
  // Starts with `startInterval` and the texts shown before the first cycle.
  probeApp(kit::Application& app, kit::Window& window, kit::Nanos startInterval, AppSeams seams);

  kit::Application& fapp;
  kit::Window& win;
  // The large address text, its colour and the refresh button's caption and enabled state:
  // set with setNow inside the cycle's two jobs only, so that they change in the order of
  // the jobs among the other items' updates.
  kit::BoundString ipLabel;
  kit::Bound<kit::Rgba> ipColor;
  kit::BoundString ptrLabel;
  kit::BoundString cfgLabel;
  kit::BoundString statusLabel;
  kit::BoundString updLabel;
  kit::BoundStringList history;
  kit::BoundString refreshLabel;
  kit::Bound<bool> refreshEnabled;
  kit::Mutex mu;  // held for single field accesses only
  kit::Nanos interval GUARDED_BY(mu);
  std::string lastKey GUARDED_BY(mu);
  // The entries behind the history lines, newest first: recorded by a cycle before it sets
  // the line, taken by the UI thread as the list shows them.
  std::deque<HistoryEntry> recordedHistory GUARDED_BY(mu);
  kit::WaitHub hub;  // what the scheduler sleeps on
  kit::TokenQueue manualCh{hub};
  kit::TokenQueue reconfigCh{hub};
  kit::StopSignal stopCh{hub};

  const AppSeams seams;
  NetworkNotices networkNotices;
  // Every desktop notice goes through it. Before the watch, which offers to it.
  NoticeGate notices;
  CheckNotices checkNotices;
  OperatorWatch operators;
  PathCheckWatch checks;
  // UI thread only: what the window shows, kept as it is handed to the widgets, so that the
  // tooltips and Ctrl+C render their texts from the values and never from the widgets.
  std::vector<std::string> shownAddresses;          // those of the large text
  std::vector<ConfiguredResolver> shownConfigured;  // the configured resolvers' list
  std::vector<HistoryEntry> shownHistory;           // row by row, as the history list shows them

  // Scheduler thread: the first cycle at once, then one per timer, manual request or none
  // for an interval change, until stopCh is closed.
  void runLoop();
  // Scheduler thread: one complete lookup cycle.
  void doLookup();
  void prependHistory(const std::string& line);

  // UI thread handlers; they only set fields, queue tokens and set bound items.
  void onIntervalChosen(const std::string& label) EXCLUDES(mu);
  void onRefreshTapped();
  void onWindowClosed();

  // UI thread: one operator line per address of the large text, the one at `pointedAt`
  // first; or per address of history row `row`.
  std::string addressTooltip(std::optional<std::size_t> pointedAt = std::nullopt) const;
  std::string historyTooltip(std::size_t row) const;
  // UI thread: each configured resolver with its service or operator, then the checks' lines.
  std::string configuredTooltip() const;
  // UI thread: the history row the user selected, or without one a report of what the
  // window shows.
  std::string copiedText(std::optional<std::size_t> selectedRow) const;

 private:
  kit::Nanos currentInterval() EXCLUDES(mu);
  void recordIfChanged(const probeResult& r) EXCLUDES(mu);
  void showBusy();
  void showResult(const std::string& addresses, bool ok);
  void showHistory(const std::vector<std::string>& lines) EXCLUDES(mu);
  std::string operatorTooltip(const std::vector<std::string>& addresses,
                              std::optional<std::size_t> pointedAt) const;
  void onNetworksChanged(const NetworkChange& change);
  void onChecksTurned(const std::vector<TurnedCheck>& turned);
  bool preferenceOn(const char* key) const;
};

}  // namespace dnslens
