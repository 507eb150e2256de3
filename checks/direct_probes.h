#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/services.h"
#include "dns/client.h"
#include "operators/origin.h"
#include "probe/nameservers.h"

// Whether something on the network answers in a public resolver's place: the verdicts are pure
// functions of what the queries returned, so that every case is tested without a network.
namespace dnslens {

enum class Verdict { own, intercepted, noAnswer, unknown };

// What one direct probe of a service's server returned.
struct DirectEvidence {
  DnsAnswer egress;    // the probe name's addresses, through that server
  DnsAnswer identity;  // the answer to identityQuestion
  // The networks of the egress addresses; none when not learned (lookups failed or are off).
  std::optional<std::vector<AsOperator>> networks;
  // The probe name's answer through that server is an address the system's resolver left
  // from, and no configured resolver is the service's: what answers there resolves for the
  // system too.
  bool leavesAsSystemResolver = false;
  // The client subnet Google's identity answer names (identitySubnet).
  std::optional<std::string> identitySubnet = std::nullopt;
  // The answer to publicAddressQuestion, of the servers a round asks it.
  std::optional<DnsAnswer> publicAddress = std::nullopt;
};

// Intercepted only on positive evidence, from outside the service's own AS: the egress is
// another AS's, the server leaves as the system's resolver does with no client subnet handed
// on in its identity answer, or it answers ordinary questions but not its identity as it
// does. No answer at all is no verdict.
Verdict directVerdict(const PublicService& service, const DirectEvidence& evidence);

// Whether `egress`, asked of a server of `service`, holds an address of `systemEgress` (the
// probe's through the system's resolvers) while no `configured` resolver is the service's.
bool leavesAsSystemResolver(const PublicService& service, const DnsAnswer& egress,
                            const std::vector<std::string>& systemEgress,
                            const std::vector<ConfiguredResolver>& configured);

struct DirectResult {
  std::string server;
  const PublicService* service = nullptr;
  DirectEvidence evidence;
  Verdict verdict = Verdict::unknown;
};

// The configured resolvers all belong to services with an AS of their own, and what answered
// the probe is known.
struct ConfiguredResult {
  std::vector<const PublicService*> services;  // distinct, in configured order
  std::vector<AsOperator> answering;           // the probe's egress networks
  bool intercepted = false;                    // none of them is a configured service's AS
};

// The distinct services of the configured entries, when every one is a service with an AS of
// its own.
std::optional<std::vector<const PublicService*>> configuredServices(
    const std::vector<ConfiguredResolver>& configured);

// None unless every configured entry is a public service checked by its AS and the probe's
// egress networks are known.
std::optional<ConfiguredResult> configuredCheck(
    const std::vector<ConfiguredResolver>& configured,
    const std::optional<std::vector<AsOperator>>& answering);
// The servers a round probes directly: Google's and Cloudflare's, over IPv6 too when
// `ipv6`, and every configured resolver the table names; each once.
std::vector<std::string> directServers(const std::vector<ConfiguredResolver>& configured,
                                       bool ipv6);

}  // namespace dnslens
