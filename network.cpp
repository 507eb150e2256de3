#include "network.h"

#include "dns/channels.h"

namespace dnslens {

NetworkSeams overTheNetwork() {
  // They live until the process ends, as a lookup still running then may use them.
  auto& channels = *new DnsChannels;
  auto& asNames = *new AsNameCache;
  return {
      [&channels, &asNames](const std::string& address) {
        const TxtSource txt = [&channels](const std::string& name) {
          return channels.system().ask({{name, DnsType::txt}}).front();
        };
        return lookupOperator(address, txt, asNames);
      },
      [sources = networkSources(channels)](const PathCheckInput& input,
                                           const NetworksOf& networksOf) {
        PathCheckSources withNetworks = sources;
        withNetworks.networksOf = networksOf;
        return runPathChecks(input, withNetworks);
      },
  };
}

}  // namespace dnslens
