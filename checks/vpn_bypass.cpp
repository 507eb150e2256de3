/*
 * Turns one round's direct probes and route facts into a verdict, per address family, on whether
 * DNS leaves through the same network as the machine's own traffic. familyEgress reads the public
 * address out of the probe answers and looks up the networks announcing it; judgeTraffic then
 * compares those networks, by AS number alone, with the ones answering DNS and with the
 * provider's. ProviderNetwork carries the one piece of state between rounds, so rounds have to be
 * judged in the order they happened. Whatever was not learned stays an empty optional and leads to
 * no finding or a weaker verdict, not to a guess.
 */
#include "checks/vpn_bypass.h"

#include <algorithm>

#include "checks/services.h"
#include "kit/core/ip_address.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

bool ofFamily(std::string_view address, IpFamily family) {
  return family == IpFamily::v4 ? kit::ipv4Bytes(address).has_value()
                                : kit::ipv6Groups(address).has_value();
}

// One common AS number is enough, and an empty list shares with nothing.
bool shareAnAs(const std::vector<AsOperator>& a, const std::vector<AsOperator>& b) {
  return std::any_of(a.begin(), a.end(), [&b](const AsOperator& x) {
    return std::any_of(b.begin(), b.end(), [&x](const AsOperator& y) { return x.asn == y.asn; });
  });
}

// The direct probe of `server` when the round judged it the service's own.
const DirectResult* ownProbe(const std::vector<DirectResult>& direct, std::string_view server) {
  const auto found = std::find_if(direct.begin(), direct.end(),
                                  [server](const DirectResult& d) { return d.server == server; });
  // The pointer reaches into `direct`, so it lasts only as long as that vector is left alone.
  return found != direct.end() && found->verdict == Verdict::own ? &*found : nullptr;
}

std::optional<PublicEgress> egressOf(const std::optional<std::string>& address,
                                     const std::string& shown, const NetworksOf& networksOf) {
  if (!address) return std::nullopt;
  auto networks = networksOf(*address);
  // An empty list counts as not learned, so a PublicEgress made here names at least one network.
  if (!networks || networks->empty()) return std::nullopt;
  return PublicEgress{shown, distinctByAsn(std::move(*networks))};
}

// Cloudflare's answer of the address the question came from.
std::optional<PublicEgress> cloudflareEgress(IpFamily family,
                                             const std::vector<DirectResult>& direct,
                                             const NetworksOf& networksOf) {
  // The comparison serves as the index: 0 for IPv4, 1 for IPv6.
  const DirectResult* probe = ownProbe(direct, publicAddressServers[family == IpFamily::v6]);
  if (probe == nullptr || !probe->evidence.publicAddress) return std::nullopt;
  const auto address = publicAddressOf(*probe->evidence.publicAddress, family);
  return egressOf(address, address.value_or(""), networksOf);
}

// The subnet Google's servers saw the question come from.
std::optional<PublicEgress> googleEgress(IpFamily family, const std::vector<DirectResult>& direct,
                                         const NetworksOf& networksOf) {
  const DirectResult* probe = ownProbe(direct, directV4[0]);
  if (family == IpFamily::v6) probe = ownProbe(direct, directV6[0]);
  if (probe == nullptr || !probe->evidence.identitySubnet) return std::nullopt;
  const std::string& subnet = *probe->evidence.identitySubnet;
  // The lookup takes the bare address, while the finding shows the subnet with its length.
  return egressOf(subnetAddressOf(subnet, family), subnet, networksOf);
}

// A tunnel that carries IPv4 alone lets IPv6 leave through the provider.
bool ipv6Bypasses(const TrafficFacts& facts, const std::vector<AsOperator>& provider) {
  // An unread route is an empty optional, equal to neither true nor false, so it cannot lead to
  // this verdict.
  return facts.v4.tunnel == true && facts.v6.tunnel == false && facts.v4.egress &&
         facts.v6.egress && !provider.empty() && shareAnAs(facts.v6.egress->networks, provider) &&
         !shareAnAs(facts.v4.egress->networks, provider);
}

// Needs path.egress and facts.resolvers to be set, which judgeTraffic checks first. With the
// provider at AS 64500, tunnelled traffic from AS 64501 and resolvers in AS 64500, the result is
// dnsBypassesVpn; with the provider still unknown, the same round gives otherNetwork.
TrafficVerdict verdictOf(const TrafficFacts& facts, IpFamily family, const FamilyPath& path,
                         const std::vector<AsOperator>& provider) {
  const std::vector<AsOperator>& traffic = path.egress->networks;
  // Comes before the sameNetwork test: IPv6 leaking through the provider while the provider also
  // answers DNS would otherwise pass as a match.
  if (family == IpFamily::v6 && ipv6Bypasses(facts, provider))
    return TrafficVerdict::ipv6BypassesVpn;
  if (shareAnAs(traffic, *facts.resolvers)) return TrafficVerdict::sameNetwork;
  // Judged by the networks the answers leave from, never by a resolver's address: a private
  // resolver inside the tunnel leaves through the tunnel's network.
  if (path.tunnel == true && !provider.empty() && !shareAnAs(traffic, provider) &&
      shareAnAs(provider, *facts.resolvers))
    return TrafficVerdict::dnsBypassesVpn;
  return TrafficVerdict::otherNetwork;
}

}  // namespace

std::optional<std::string> publicAddressOf(const DnsAnswer& answer, IpFamily family) {
  if (answer.failed() || answer.records.size() != 1 || answer.records.front().size() != 1)
    return std::nullopt;
  const std::string& text = answer.records.front().front();
  if (!ofFamily(text, family)) return std::nullopt;
  return text;
}

std::optional<std::string> subnetAddressOf(const std::string& subnet, IpFamily family) {
  const auto parts = kit::split(subnet, '/');
  const unsigned longest = family == IpFamily::v4 ? 32 : 128;
  if (parts.size() != 2 || !ofFamily(parts[0], family) || !kit::wholeNumber(parts[1], longest))
    return std::nullopt;
  return std::string(parts[0]);
}

std::optional<PublicEgress> familyEgress(IpFamily family, const std::vector<DirectResult>& direct,
                                         const NetworksOf& networksOf) {
  auto cloudflare = cloudflareEgress(family, direct, networksOf);
  auto google = googleEgress(family, direct, networksOf);
  if (cloudflare && google && !shareAnAs(cloudflare->networks, google->networks))
    return std::nullopt;
  // Reached with both known only if they share a network; otherwise whichever one is known, or
  // none.
  return cloudflare ? cloudflare : google;
}

std::vector<TrafficFinding> judgeTraffic(const TrafficFacts& facts,
                                         const std::vector<AsOperator>& provider) {
  std::vector<TrafficFinding> findings;
  if (!facts.resolvers || facts.resolvers->empty()) return findings;
  const bool both = facts.v4.egress && facts.v6.egress;
  for (const auto& [family, path] :
       {std::pair{IpFamily::v4, &facts.v4}, std::pair{IpFamily::v6, &facts.v6}}) {
    if (!path->egress) continue;
    const TrafficVerdict verdict = verdictOf(facts, family, *path, provider);
    const bool ipv6Bypass = verdict == TrafficVerdict::ipv6BypassesVpn;
    findings.push_back({family, verdict, path->tunnel == true, both, *path->egress,
                        *facts.resolvers, provider, ipv6Bypass ? facts.v4.egress : std::nullopt});
  }
  return findings;
}

std::vector<TrafficFinding> ProviderNetwork::judge(const TrafficFacts& facts) {
  // Judged before learning, so a round is not compared with itself.
  auto findings = judgeTraffic(facts, provider_);
  // Both routes must be known to be free of a tunnel; one unread route leaves the remembered
  // network as it was.
  if (facts.v4.tunnel == false && facts.v6.tunnel == false &&
      (facts.v4.egress || facts.v6.egress)) {
    std::vector<AsOperator> seen;
    for (const FamilyPath* path : {&facts.v4, &facts.v6}) {
      if (path->egress)
        seen.insert(seen.end(), path->egress->networks.begin(), path->egress->networks.end());
    }
    // Replaces the earlier network instead of adding to it, so a machine that moves to another
    // provider is not judged by the old one.
    provider_ = distinctByAsn(std::move(seen));
  }
  return findings;
}

}  // namespace dnslens
