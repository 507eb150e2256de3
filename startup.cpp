#include "startup.h"

#include <utility>

#include "app/interval.h"
#include "app/look.h"
#include "checks/round.h"
#include "dns/channels.h"
#include "operators/lookup.h"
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

namespace {

// `seams` with the operator lookups and the checks over the network.
AppSeams overTheNetwork(AppSeams seams) {
  // They live until the process ends, as a lookup still running then may use them.
  auto& channels = *new DnsChannels;
  auto& asNames = *new AsNameCache;
  seams.operatorLookup = [&channels, &asNames](const std::string& address) {
    const TxtSource txt = [&channels](const std::string& name) {
      return channels.system().ask({{name, DnsType::txt}}).front();
    };
    return lookupOperator(address, txt, asNames);
  };
  seams.pathChecks = [sources = networkSources(channels)](const PathCheckInput& input,
                                                          const NetworksOf& networksOf) {
    PathCheckSources withNetworks = sources;
    withNetworks.networksOf = networksOf;
    return runPathChecks(input, withNetworks);
  };
  return seams;
}

}  // namespace

probeApp& newProbeApp(AppSeams seams) {
  // Both live until the process ends; main leaves with _Exit.
  auto& fapp = *new kit::Application();
  return *makeProbeApp(fapp, overTheNetwork(std::move(seams))).release();
}

}  // namespace dnslens
