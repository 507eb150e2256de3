#include <memory>

#include "app/interval.h"
#include "app/probe_app.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace dnslens {

probeApp& newProbeApp() {
  auto& fapp = *new kit::Application(appId);
  fapp.settings().setTheme(std::make_shared<corvaneTheme>());
  auto& win = fapp.newWindow(windowTitle);
  auto& app = *new probeApp(fapp, win);
  app.interval = intervalFromStoredSeconds(
      fapp.preferences().intWithFallback(intervalKey, defaultIntervalSeconds));
  app.statusLabel.set("Starting…");
  app.updLabel.set("Last updated: never");
  app.ptrLabel.set("");
  app.cfgLabel.set("");
  buildMainWindow(app);
  return app;
}

}  // namespace dnslens
