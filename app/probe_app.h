#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "assets/identity.h"
#include "kit/application.h"
#include "kit/bound.h"
#include "kit/deadline.h"
#include "kit/sync.h"
#include "kit/widgets.h"
#include "probe/probe.h"

namespace dnslens {

inline constexpr const char* intervalKey = "interval_seconds";
inline constexpr std::int64_t defaultIntervalSeconds = 300;

inline constexpr kit::Rgba accentGreen = kit::rgb(0x3FD99A);
inline constexpr kit::Rgba mutedGrey = kit::rgb(0x8B949E);
inline constexpr kit::Rgba errorRed = kit::rgb(0xFF7B72);

// The controller shared by the UI thread and the scheduler thread; one for the whole run.
class probeApp {
 public:
  probeApp(kit::Application& app, kit::Window& window);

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
  std::mutex mu;                                // held for single field accesses only
  kit::Nanos interval{0};                       // guarded by mu
  std::string lastKey;                          // guarded by mu
  kit::WaitHub hub;                             // what the scheduler sleeps on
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
  void onIntervalChosen(const std::string& label);
  void onRefreshTapped();
  void onWindowClosed();

 private:
  kit::Nanos currentInterval();
  void recordIfChanged(const probeResult& r);
  void showBusy();
  void showResult(const std::string& addresses, bool ok);
};

// Installs the theme on `fapp`, then builds the controller and its window (not yet shown).
std::unique_ptr<probeApp> makeProbeApp(kit::Application& fapp);

// Builds the application, the controller and its window (not yet shown). Never freed.
probeApp& newProbeApp();

}  // namespace dnslens
