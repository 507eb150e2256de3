#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/core/bound.h"
#include "kit/core/deadline.h"
#include "kit/core/mutex.h"
#include "kit/core/sync.h"
#include "kit/ui/application.h"
#include "kit/ui/widgets.h"
#include "probe/probe.h"

namespace dnslens {

// The controller shared by the UI thread and the scheduler thread; one for the whole run.
class probeApp {
 public:
  // Starts with `startInterval` and the texts shown before the first cycle.
  probeApp(kit::Application& app, kit::Window& window, kit::Nanos startInterval);

  kit::Application& fapp;
  kit::Window& win;
  std::shared_ptr<kit::Text> ipText;  // UI thread only, after construction
  kit::BoundString ptrLabel;
  kit::BoundString cfgLabel;
  kit::BoundString statusLabel;
  kit::BoundString updLabel;
  kit::BoundStringList history;
  std::shared_ptr<kit::Button> refreshBtn;      // UI thread only, after construction
  std::shared_ptr<kit::Select> intervalSelect;  // UI thread only, after construction
  std::shared_ptr<kit::List> historyList;       // UI thread only, after construction
  kit::Mutex mu;                                // held for single field accesses only
  kit::Nanos interval GUARDED_BY(mu);
  std::string lastKey GUARDED_BY(mu);
  kit::WaitHub hub;  // what the scheduler sleeps on
  kit::TokenQueue manualCh{hub};
  kit::TokenQueue reconfigCh{hub};
  kit::StopSignal stopCh{hub};

  // The probe a cycle runs; tests put a fake here before the scheduler starts.
  std::function<probeResult(const kit::Deadline&)> probe = [](const kit::Deadline& d) {
    return performLookup(d);
  };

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

 private:
  kit::Nanos currentInterval() EXCLUDES(mu);
  void recordIfChanged(const probeResult& r) EXCLUDES(mu);
  void showBusy();
  void showResult(const std::string& addresses, bool ok);
};

}  // namespace dnslens
