#include "startup.h"

#include <utility>

#include "app/interval.h"
#include "app/look.h"
#include "network.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace dnslens {

std::unique_ptr<probeApp> makeProbeApp(kit::Application& fapp, AppSeams seams) {
  fapp.settings().setTheme(std::make_shared<corvaneTheme>());
  auto& win = fapp.newWindow(windowTitle);
  const kit::Nanos interval = intervalFromStoredSeconds(
      fapp.preferences().intWithFallback(intervalKey, defaultIntervalSeconds));
  auto app = std::make_unique<probeApp>(fapp, win, interval, std::move(seams));
  buildMainWindow(*app, humanInterval(interval));
  return app;
}

probeApp& newProbeApp(AppSeams seams) {
  NetworkSeams network = overTheNetwork();
  seams.operatorLookup = std::move(network.operatorLookup);
  seams.pathChecks = std::move(network.pathChecks);
  // Both live until the process ends; main leaves with _Exit.
  auto& fapp = *new kit::Application();
  return *makeProbeApp(fapp, std::move(seams)).release();
}

}  // namespace dnslens
