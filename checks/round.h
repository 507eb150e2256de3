#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checks/client_subnet.h"
#include "checks/designated_resolvers.h"
#include "checks/direct_probes.h"
#include "checks/dnssec.h"
#include "checks/nonexistent_names.h"
#include "checks/system/addresses.h"
#include "checks/system/system_dns.h"
#include "checks/vpn_bypass.h"
#include "dns/channels.h"
#include "dns/client.h"
#include "operators/origin.h"

// One round of checks of the path a query takes: whether something on the network answers in a
// public resolver's place, whether the resolver hands the client's subnet on, whether it
// validates DNSSEC, and how the queries travel.
namespace dnslens {

// What one round found, check by check; a check that did not run is none (or empty).
struct PathReport {
  std::optional<ConfiguredResult> configured;
  std::vector<DirectResult> direct;
  std::optional<SubnetResult> subnet;
  std::optional<DnssecResult> dnssec = std::nullopt;
  std::optional<SystemDnsFacts> system = std::nullopt;  // what the system told of its DNS
  // The probe's egress addresses that are the answer to every name (answeringEveryName): what
  // answers there is a login page or a filter, not a resolver.
  std::vector<std::string> answersEveryName = {};
  std::optional<NonexistentResult> nonexistent = std::nullopt;
  // The configured resolvers that designate encrypted ones (RFC 9462).
  std::vector<DesignatedResolver> designated = {};
  // Where the machine's own traffic leaves against who answers its DNS; none without direct
  // probes. The verdicts need the rounds before (ProviderNetwork), so its owner fills them in.
  std::optional<TrafficFacts> traffic = std::nullopt;
  std::vector<TrafficFinding> trafficFindings = {};
};

// What a round of checks starts from.
struct PathCheckInput {
  std::vector<ConfiguredResolver> configured;  // as the probe read them
  std::vector<std::string> egress;             // the probe's answering addresses
  bool ownQueries = true;                      // false: only what needs no query of its own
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
                               const std::vector<ConfiguredResolver>& configured)>
      systemFacts;
  // The networks announcing an address; none when the lookup failed or lookups are off.
  NetworksOf networksOf;
  std::function<bool()> hasGlobalIpv6;
  std::function<std::optional<bool>(IpFamily)> defaultRouteInTunnel;
  // The memory of what the configured resolvers designate, each asked alone; none to ask
  // nothing.
  std::shared_ptr<DesignationMemory> designations = nullptr;
};

// Whether any of `addresses` is a global unicast one (2000::/3), reachable from afar.
bool anyGlobalIpv6(const std::vector<Ipv6Bytes>& addresses);

// One round: blocks for the queries, which the sources' own deadlines bound.
PathReport runPathChecks(const PathCheckInput& input, const PathCheckSources& sources);
// The sources over the network, but for networksOf, which the caller gives: each server asked
// over a channel of its own; the subnet and the DNSSEC test names through the system's
// resolvers, given time for a validator to refuse; the designations asked only when due.
PathCheckSources networkSources(DnsChannels& channels);

}  // namespace dnslens
