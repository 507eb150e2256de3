#include "checks/direct_probes.h"

#include <algorithm>

#include "probe/nameservers.h"

namespace dnslens {
namespace {

bool hasAsn(const std::vector<AsOperator>& networks, std::uint32_t asn) {
  return std::any_of(networks.begin(), networks.end(),
                     [asn](const AsOperator& n) { return n.asn == asn; });
}

}  // namespace

std::optional<std::vector<const PublicService*>> configuredServices(
    const std::vector<std::string>& configured) {
  if (configured.empty()) return std::nullopt;
  std::vector<const PublicService*> services;
  for (const auto& entry : configured) {
    const PublicService* service = serviceOf(entry);
    if (service == nullptr || service->asn == 0) return std::nullopt;
    if (std::find(services.begin(), services.end(), service) == services.end())
      services.push_back(service);
  }
  return services;
}

Verdict directVerdict(const PublicService& service, const DirectEvidence& evidence) {
  const bool ordinaryAnswered = !evidence.egress.addresses.empty();
  if (!ordinaryAnswered && !evidence.identity.definite) return Verdict::noAnswer;
  const bool identityOwn = identityMatches(service.identity, evidence.identity);
  // A server that answers the probe name but says its identity is missing or another's.
  if (ordinaryAnswered && evidence.identity.definite && !identityOwn) return Verdict::intercepted;
  if (service.asn == 0) return identityOwn ? Verdict::own : Verdict::unknown;
  if (!evidence.networks) return Verdict::unknown;
  return hasAsn(*evidence.networks, service.asn) ? Verdict::own : Verdict::intercepted;
}

std::optional<ConfiguredResult> configuredCheck(
    const std::vector<std::string>& configured,
    const std::optional<std::vector<AsOperator>>& answering) {
  auto services = configuredServices(configured);
  if (!services || !answering || answering->empty()) return std::nullopt;
  const bool ownAnswered =
      std::any_of(services->begin(), services->end(),
                  [&](const PublicService* s) { return hasAsn(*answering, s->asn); });
  return ConfiguredResult{std::move(*services), *answering, !ownAnswered};
}

std::vector<std::string> directServers(const std::vector<std::string>& configured, bool ipv6) {
  std::vector<std::string> servers(directV4.begin(), directV4.end());
  if (ipv6) servers.insert(servers.end(), directV6.begin(), directV6.end());
  for (const auto& entry : configured) {
    const PublicService* service = serviceOf(entry);
    if (service == nullptr) continue;
    const std::string address(configuredAddress(entry));
    if (std::find(servers.begin(), servers.end(), address) == servers.end())
      servers.push_back(address);
  }
  return servers;
}

}  // namespace dnslens
