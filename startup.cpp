#include "startup.h"

#include "app/interval.h"
#include "app/look.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace dnslens {

std::unique_ptr<probeApp> makeProbeApp(kit::Application& fapp) {
  fapp.settings().setTheme(std::make_shared<corvaneTheme>());
  auto& win = fapp.newWindow(windowTitle);
  const kit::Nanos interval = intervalFromStoredSeconds(
      fapp.preferences().intWithFallback(intervalKey, defaultIntervalSeconds));
  auto app = std::make_unique<probeApp>(fapp, win, interval);
  buildMainWindow(*app, humanInterval(interval));
  return app;
}

probeApp& newProbeApp() {
  // Both live until the process ends; main leaves with _Exit.
  auto& fapp = *new kit::Application();
  return *makeProbeApp(fapp).release();
}

}  // namespace dnslens
