#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checks/direct_probes.h"
#include "checks/system/default_route.h"
#include "dns/client.h"
#include "operators/origin.h"

// Whether DNS leaves through another network than the machine's own traffic: the public
// address the machine's traffic comes from, as Cloudflare's and Google's servers see it, its
// network against the networks that answer DNS, and whether a tunnel holds the default route.
namespace dnslens {

// The public address one family's traffic leaves from, and the networks announcing it.
struct PublicEgress {
  std::string address;  // an address, or the subnet Google's servers saw ("203.0.113.0/24")
  std::vector<AsOperator> networks;
  friend bool operator==(const PublicEgress&, const PublicEgress&) = default;
};

// What one round saw of one family's own traffic.
struct FamilyPath {
  std::optional<PublicEgress> egress;  // none when not learned
  std::optional<bool> tunnel;          // a tunnel holds its default route; none: unread
};

// What one round saw of the machine's traffic and of who answers its DNS.
struct TrafficFacts {
  FamilyPath v4;
  FamilyPath v6;
  // The networks of the probe's egress addresses; none when not learned.
  std::optional<std::vector<AsOperator>> resolvers;
};

enum class TrafficVerdict {
  sameNetwork,      // the traffic's network is among those answering DNS
  otherNetwork,     // it is not, and nothing says the provider answers DNS behind a VPN
  dnsBypassesVpn,   // a tunnel carries the traffic, and the provider answers DNS
  ipv6BypassesVpn,  // a tunnel carries IPv4 only, and IPv6 leaves through the provider
};

// The verdict on one family whose public network is known.
struct TrafficFinding {
  IpFamily family = IpFamily::v4;
  TrafficVerdict verdict = TrafficVerdict::sameNetwork;
  bool tunnel = false;        // a tunnel holds this family's default route
  bool bothFamilies = false;  // the round knows the public network of either family
  PublicEgress traffic;       // where this family's traffic leaves
  std::vector<AsOperator> resolvers;
  // The network traffic left through in the last round without a tunnel; empty while unknown.
  std::vector<AsOperator> provider;
  // For ipv6BypassesVpn: where IPv4's traffic leaves, through the tunnel.
  std::optional<PublicEgress> tunnelled = std::nullopt;
  friend bool operator==(const TrafficFinding&, const TrafficFinding&) = default;
};

// The address of Cloudflare's answer to publicAddressQuestion: exactly one record holding
// exactly one address of `family`; none otherwise.
std::optional<std::string> publicAddressOf(const DnsAnswer& answer, IpFamily family);
// The network address of a subnet of `family` in "address/length" form; none otherwise.
std::optional<std::string> subnetAddressOf(const std::string& subnet, IpFamily family);

// The networks announcing an address; none when the lookup failed or lookups are off.
using NetworksOf = std::function<std::optional<std::vector<AsOperator>>(const std::string&)>;

// The public egress of each family from a round's direct probes, trusted only from the
// servers the round judged to be the services' own: Cloudflare's public address, else the
// subnet Google's identity answer names. When both are known and their networks differ, the
// traffic leaves through more than one network and neither tells where.
std::optional<PublicEgress> familyEgress(IpFamily family, const std::vector<DirectResult>& direct,
                                         const NetworksOf& networksOf);

// The verdict on each family whose public network and answering networks are known, given
// the provider's network (empty while unknown). Pure.
std::vector<TrafficFinding> judgeTraffic(const TrafficFacts& facts,
                                         const std::vector<AsOperator>& provider);

// Remembers the provider's network across rounds, in memory only: the public network of the
// last round in which no tunnel held a default route. Thread-free.
class ProviderNetwork {
 public:
  // The round's verdicts, against the provider's network known before it; then learns it.
  std::vector<TrafficFinding> judge(const TrafficFacts& facts);

 private:
  std::vector<AsOperator> provider_;
};

}  // namespace dnslens
