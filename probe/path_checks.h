#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/dns_client.h"
#include "probe/dnssec_check.h"
#include "probe/operator.h"
#include "probe/system_dns.h"
#include "probe/system_lookups.h"

namespace dnslens {

// Checks of the path a query takes: whether something on the network answers in a public
// resolver's place, whether the resolver hands the client's subnet on, whether it validates
// DNSSEC, and how the queries travel. Verdicts are pure functions of what the queries returned,
// so that every case is tested without a network.

// How a service proves it answered itself: a name only its own servers answer so.
enum class Identity { google, cloudflare, quad9, opendns };

struct PublicService {
  std::string_view name;
  std::array<std::string_view, 4> addresses;  // two IPv4, then two IPv6
  std::uint32_t asn;  // 0: it leaves through partners' networks, so only its identity tells
  Identity identity;
};

inline constexpr std::array<PublicService, 4> publicServices = {{
    {"Google Public DNS",
     {"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"},
     15169,
     Identity::google},
    {"Cloudflare",
     {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"},
     13335,
     Identity::cloudflare},
    {"OpenDNS",
     {"208.67.222.222", "208.67.220.220", "2620:119:35::35", "2620:119:53::53"},
     36692,
     Identity::opendns},
    {"Quad9", {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"}, 0, Identity::quad9},
}};

// Its servers hand a client subnet only to the name the subnet check asks, by design.
inline constexpr std::uint32_t cloudflareAsn = 13335;

// The resolvers every round asks directly; the IPv6 ones only with a global IPv6 address.
inline constexpr std::array<std::string_view, 2> directV4 = {"8.8.8.8", "1.1.1.1"};
inline constexpr std::array<std::string_view, 2> directV6 = {"2001:4860:4860::8888",
                                                             "2606:4700:4700::1111"};

// Its authoritative servers answer TXT with the asking resolver's address and the client
// subnet it forwarded, if any.
inline constexpr const char* subnetProbeName = "whoami.ds.akahelp.net";

// The service `address` belongs to; a configured entry's zone ("%eth0") and note
// (" (via systemd-resolved)") are ignored.
const PublicService* serviceOf(std::string_view configuredEntry);

// The question only `identity`'s own servers answer as identityMatches expects.
DnsQuestion identityQuestion(Identity identity);
// Whether an identity answer is the service's own: Google's is an address, Cloudflare's a
// three-letter site code, Quad9's a host under on.quad9.net or rrdns.pch.net, OpenDNS's a
// "server ..." line.
bool identityMatches(Identity identity, const DnsAnswer& answer);

enum class Verdict { own, intercepted, noAnswer, unknown };

// What one direct probe of a service's server returned.
struct DirectEvidence {
  DnsAnswer egress;    // the probe name's addresses, through that server
  DnsAnswer identity;  // the answer to identityQuestion
  // The networks of the egress addresses; none when not learned (lookups failed or are off).
  std::optional<std::vector<AsOperator>> networks;
};

// Intercepted only on positive evidence: the egress is another AS's, or the server answers
// ordinary questions but not its identity as it does. No answer at all is no verdict.
Verdict directVerdict(const PublicService& service, const DirectEvidence& evidence);

struct DirectResult {
  std::string server;
  const PublicService* service = nullptr;
  DirectEvidence evidence;
  Verdict verdict = Verdict::unknown;
};

// "Direct to 8.8.8.8 (Google Public DNS): answered by AS15169 GOOGLE, US", with
// " — intercepted", or ": no answer".
std::string directLine(const DirectResult& result);

// The configured resolvers all belong to services with an AS of their own, and what answered
// the probe is known.
struct ConfiguredResult {
  std::vector<const PublicService*> services;  // distinct, in configured order
  std::vector<AsOperator> answering;           // the probe's egress networks
  bool intercepted = false;                    // none of them is a configured service's AS
};

// None unless every configured entry is a public service checked by its AS and the probe's
// egress networks are known.
std::optional<ConfiguredResult> configuredCheck(
    const std::vector<std::string>& configured,
    const std::optional<std::vector<AsOperator>>& answering);
std::string configuredLine(const ConfiguredResult& result);

// What the subnet name answered: the resolver's egress and the subnet it forwarded.
struct ClientSubnet {
  std::string resolver;               // "ns" record; empty when missing
  std::optional<std::string> subnet;  // "<address>/<source length>", when one was forwarded
};
// None when no record of the answer is of the expected two-string shape.
std::optional<ClientSubnet> parseClientSubnet(const DnsAnswer& answer);

struct SubnetResult {
  DnsAnswer answer;
  std::optional<ClientSubnet> parsed;
  std::optional<std::vector<AsOperator>> resolverNetworks;  // of parsed->resolver
};
// A forwarded subnet worth telling: not Cloudflare's, which it sends to this name only.
bool subnetExposed(const SubnetResult& result);
// "Client subnet sent to authoritative servers: 203.0.113.0/24", "Client subnet: not sent", ...
std::string subnetLine(const SubnetResult& result);

// "Transport: plain text"; none when the system told nothing of it.
std::optional<std::string> transportLine(const SystemDnsFacts& facts);

struct PathReport {
  std::optional<ConfiguredResult> configured;
  std::vector<DirectResult> direct;
  std::optional<SubnetResult> subnet;
  std::optional<DnssecResult> dnssec = std::nullopt;
  std::optional<SystemDnsFacts> system = std::nullopt;  // what the system told of its DNS
};
// The DNSSEC line, with where validation happens as far as the system told.
std::string dnssecLine(const PathReport& report, const DnssecResult& dnssec);
std::vector<std::string> checkLines(const PathReport& report);

// What a round of checks starts from.
struct PathCheckInput {
  std::vector<std::string> configured;  // as the probe read them
  std::vector<std::string> egress;      // the probe's answering addresses
  bool ownQueries = true;               // false: only what needs no query of its own
  bool operatorLookups = true;          // false: no address's network is asked for
};

// Where a round's queries go; start-up gives the real ones, tests fakes.
struct PathCheckSources {
  // The answers of `questions` asked of `server` alone.
  std::function<std::vector<DnsAnswer>(const std::string& server,
                                       const std::vector<DnsQuestion>& questions)>
      direct;
  // The answers of `questions` through the system's configured resolvers, given at least 5 s:
  // a validating resolver may take 3 to give up on a broken chain of signatures.
  std::function<std::vector<DnsAnswer>(const std::vector<DnsQuestion>&)> system;
  // What the system tells of its DNS (observeSystemDns).
  std::function<SystemDnsFacts(const std::string& probeName,
                               const std::vector<std::string>& configured)>
      systemFacts;
  // The networks announcing an address; none when the lookup failed or lookups are off.
  std::function<std::optional<std::vector<AsOperator>>(const std::string&)> networksOf;
  std::function<bool()> hasGlobalIpv6;
};

// The servers a round probes directly: Google's and Cloudflare's, over IPv6 too when
// `ipv6`, and every configured resolver the table names; each once.
std::vector<std::string> directServers(const std::vector<std::string>& configured, bool ipv6);

// Whether any of `addresses` is a global unicast one (2000::/3), reachable from afar.
bool anyGlobalIpv6(const std::vector<Ipv6Bytes>& addresses);

// One round: blocks for the queries, which the sources' own deadlines bound.
PathReport runPathChecks(const PathCheckInput& input, const PathCheckSources& sources);
// The same over the network: each server asked over its own client, kept for the run; the
// subnet, the DNSSEC test names and the operators through the system's configured resolvers.
PathReport runPathChecks(const PathCheckInput& input);

}  // namespace dnslens
