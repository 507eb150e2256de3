#include <memory>

#include "app/interval.h"
#include "app/probe_app.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace dnslens {

std::unique_ptr<probeApp> makeProbeApp(kit::Application& fapp) {
  fapp.settings().setTheme(std::make_shared<corvaneTheme>());
  auto& win = fapp.newWindow(windowTitle);
  auto app = std::make_unique<probeApp>(fapp, win);
  app->interval = intervalFromStoredSeconds(
      fapp.preferences().intWithFallback(intervalKey, defaultIntervalSeconds));
  app->statusLabel.set("Starting…");
  app->updLabel.set("Last updated: never");
  app->ptrLabel.set("");
  app->cfgLabel.set("");
  buildMainWindow(*app);
  return app;
}

probeApp& newProbeApp() {
  // Both live until the process ends; main leaves with _Exit.
  auto& fapp = *new kit::Application();
  return *makeProbeApp(fapp).release();
}

}  // namespace dnslens
