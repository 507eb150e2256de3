#include "checks/direct_probes.h"

#include <algorithm>

namespace dnslens {
namespace {

bool hasAsn(const std::vector<AsOperator>& networks, std::uint32_t asn) {
  return std::any_of(networks.begin(), networks.end(),
                     [asn](const AsOperator& n) { return n.asn == asn; });
}

}  // namespace

std::optional<std::vector<const PublicService*>> configuredServices(
    const std::vector<ConfiguredResolver>& configured) {
  if (configured.empty()) return std::nullopt;
  std::vector<const PublicService*> services;
  for (const auto& resolver : configured) {
    const PublicService* service = serviceOf(resolver.address);
    if (service == nullptr || service->asn == 0) return std::nullopt;
    if (std::find(services.begin(), services.end(), service) == services.end())
      services.push_back(service);
  }
  return services;
}

Verdict directVerdict(const PublicService& service, const DirectEvidence& evidence) {
  const bool ordinaryAnswered = !evidence.egress.addresses.empty();
  if (!ordinaryAnswered && !evidence.identity.definite) return Verdict::noAnswer;
  // Its own network answering is its own, whatever its identity answer says: some of its
  // servers answer that name with nothing.
  const bool ownNetwork =
      service.asn != 0 && evidence.networks && hasAsn(*evidence.networks, service.asn);
  if (ownNetwork) return Verdict::own;
  // A resolver in the service's place resolves its identity name itself and answers with its
  // own egress, so that name proves nothing; but the service's servers, asked directly, never
  // leave from where the system's own resolver does. One that forwards to the service does,
  // and then the service hands the client's subnet on.
  if (evidence.leavesAsSystemResolver && !evidence.identitySubnet) return Verdict::intercepted;
  const bool identityOwn = identityMatches(service.identity, evidence.identity);
  // A server that answers the probe name but says its identity is missing or another's.
  if (ordinaryAnswered && evidence.identity.definite && !identityOwn) return Verdict::intercepted;
  if (service.asn == 0) return identityOwn ? Verdict::own : Verdict::unknown;
  return evidence.networks ? Verdict::intercepted : Verdict::unknown;
}

bool leavesAsSystemResolver(const PublicService& service, const DnsAnswer& egress,
                            const std::vector<std::string>& systemEgress,
                            const std::vector<ConfiguredResolver>& configured) {
  const bool configuredService =
      std::any_of(configured.begin(), configured.end(),
                  [&](const ConfiguredResolver& r) { return serviceOf(r.address) == &service; });
  return !configuredService &&
         std::any_of(egress.addresses.begin(), egress.addresses.end(), [&](const auto& address) {
           return std::find(systemEgress.begin(), systemEgress.end(), address) !=
                  systemEgress.end();
         });
}

std::optional<ConfiguredResult> configuredCheck(
    const std::vector<ConfiguredResolver>& configured,
    const std::optional<std::vector<AsOperator>>& answering) {
  auto services = configuredServices(configured);
  if (!services || !answering || answering->empty()) return std::nullopt;
  const bool ownAnswered =
      std::any_of(services->begin(), services->end(),
                  [&](const PublicService* s) { return hasAsn(*answering, s->asn); });
  return ConfiguredResult{std::move(*services), *answering, !ownAnswered};
}

std::vector<std::string> directServers(const std::vector<ConfiguredResolver>& configured,
                                       bool ipv6) {
  std::vector<std::string> servers(directV4.begin(), directV4.end());
  if (ipv6) servers.insert(servers.end(), directV6.begin(), directV6.end());
  for (const auto& resolver : configured) {
    if (serviceOf(resolver.address) == nullptr) continue;
    if (std::find(servers.begin(), servers.end(), resolver.address) == servers.end())
      servers.push_back(resolver.address);
  }
  return servers;
}

}  // namespace dnslens
