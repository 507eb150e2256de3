/*
 * Pins down how the program decides whether DNS queries or IPv6 traffic slip past a VPN. The tests
 * follow the data: raw answers become a public address (publicAddressOf, subnetAddressOf), probe
 * results become the egress of one family (familyEgress), and the egress, tunnel state and
 * answering networks of both families form the TrafficFacts that judgeTraffic turns into findings.
 * ProviderNetwork adds memory between rounds, so its test depends on the order of its rounds. The
 * last test runs runPathChecks over scripted sources, to fix what is asked and looked up, and in
 * what order.
 */
#include "checks/vpn_bypass.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "checks/round.h"
#include "support/dns_answers.h"

namespace dnslens {
namespace {

// The roles that the cases combine: isp carries the traffic when no tunnel is up, vpn carries it
// inside one, and third belongs to neither.
const AsOperator isp{64500, "EXAMPLE-ISP, US"};
const AsOperator vpn{64501, "EXAMPLE-VPN, NL"};
const AsOperator third{64502, "EXAMPLE-DNS, CH"};
const AsOperator google{15169, "GOOGLE, US"};
const AsOperator cloudflare{13335, "CLOUDFLARENET, US"};

using Networks = std::vector<AsOperator>;

// Builds one family's path. With no networks there is no egress, yet the tunnel state is kept,
// since the two are known independently. The address is the same whatever the networks, so a
// difference between verdicts cannot come from it.
FamilyPath path(std::optional<Networks> networks, std::optional<bool> tunnel) {
  if (!networks) return {std::nullopt, tunnel};
  return {PublicEgress{"192.0.2.7", *networks}, tunnel};
}

// The part of a finding that the table checks; the networks a finding carries have a test of their
// own below.
struct Expected {
  IpFamily family;
  TrafficVerdict verdict;
};

// Every case of the decision: P the traffic's network now, R the networks answering the probe,
// H the provider's network from the last round without a tunnel.
TEST(TrafficVerdicts, ComeFromTheNetworksAloneAndNeverAlarmAVpnThatHandlesDns) {
  using V = TrafficVerdict;
  struct Case {
    const char* what;
    // Filled in the order IPv4 path, IPv6 path, answering networks; an empty second entry is a
    // machine with no known IPv6 egress.
    TrafficFacts facts;
    // Empty when no round without a tunnel has been seen. The same facts then give a milder
    // verdict: vpn traffic with isp answering is dnsBypassesVpn when isp is known as the provider,
    // but otherNetwork when nothing is.
    Networks provider;
    // Empty when nothing can be judged: a missing public address or missing answering networks
    // must yield no finding, not a guess.
    std::vector<Expected> expected;
  };
  // One shared network is enough for sameNetwork: traffic from isp with isp and third answering
  // still matches. A bypass verdict needs a tunnel known to be up, so an unread tunnel state falls
  // back to otherNetwork. The IPv6 verdict also weighs IPv4's network: isp outside the tunnel is a
  // bypass while IPv4 leaves through vpn, but not when IPv4 leaves through isp as well.
  const Case cases[] = {
      {"same network",
       {path(Networks{isp}, false), {}, Networks{isp}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}}},
      {"a public resolver",
       {path(Networks{isp}, false), {}, Networks{google}},
       {isp},
       {{IpFamily::v4, V::otherNetwork}}},
      {"carrier-grade NAT: the network does not change",
       {path(Networks{isp}, false), {}, Networks{isp, third}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}}},
      {"a VPN with its own DNS, or a private resolver inside it",
       {path(Networks{vpn}, true), {}, Networks{vpn}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}}},
      {"a VPN with a third party's DNS",
       {path(Networks{vpn}, true), {}, Networks{third}},
       {isp},
       {{IpFamily::v4, V::otherNetwork}}},
      {"DNS bypasses the VPN",
       {path(Networks{vpn}, true), {}, Networks{isp}},
       {isp},
       {{IpFamily::v4, V::dnsBypassesVpn}}},
      {"started with the VPN up",
       {path(Networks{vpn}, true), {}, Networks{isp}},
       {},
       {{IpFamily::v4, V::otherNetwork}}},
      {"a split tunnel: the default route stays outside it",
       {path(Networks{isp}, false), {}, Networks{isp}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}}},
      {"a tunnel that leaves through the provider itself",
       {path(Networks{isp}, true), {}, Networks{google}},
       {isp},
       {{IpFamily::v4, V::otherNetwork}}},
      {"the tunnel unread: no VPN verdict",
       {path(Networks{vpn}, std::nullopt), {}, Networks{isp}},
       {isp},
       {{IpFamily::v4, V::otherNetwork}}},
      {"IPv6 bypasses a VPN of IPv4 alone",
       {path(Networks{vpn}, true), path(Networks{isp}, false), Networks{vpn}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}, {IpFamily::v6, V::ipv6BypassesVpn}}},
      {"IPv6 through the VPN too",
       {path(Networks{vpn}, true), path(Networks{vpn}, true), Networks{vpn}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}, {IpFamily::v6, V::sameNetwork}}},
      {"IPv4's network the provider's too: nothing bypasses",
       {path(Networks{isp}, true), path(Networks{isp}, false), Networks{isp}},
       {isp},
       {{IpFamily::v4, V::sameNetwork}, {IpFamily::v6, V::sameNetwork}}},
      {"the public address unknown", {path(std::nullopt, true), {}, Networks{isp}}, {isp}, {}},
      {"the answering networks unknown", {path(Networks{vpn}, true), {}, std::nullopt}, {isp}, {}},
  };
  for (const auto& c : cases) {
    const auto findings = judgeTraffic(c.facts, c.provider);
    // Both sides are reduced to pairs, which compare with ==. Comparing whole vectors makes a
    // missing, extra or reordered finding fail, so IPv4 has to come before IPv6.
    std::vector<std::pair<IpFamily, TrafficVerdict>> got, expected;
    for (const auto& f : findings) got.emplace_back(f.family, f.verdict);
    for (const auto& e : c.expected) expected.emplace_back(e.family, e.verdict);
    EXPECT_EQ(got, expected) << c.what;
  }
}

TEST(TrafficVerdicts, AFindingCarriesTheNetworksItsLineNames) {
  // Both bypasses at once: IPv4 leaves through vpn while isp answers its DNS, and IPv6 leaves
  // through isp outside the tunnel.
  const TrafficFacts facts{path(Networks{vpn}, true), path(Networks{isp}, false), Networks{isp}};
  const auto findings = judgeTraffic(facts, {isp});
  // Fatal on a wrong count, because the lines below index both findings.
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].verdict, TrafficVerdict::dnsBypassesVpn);
  EXPECT_TRUE(findings[0].tunnel);
  // Set on the DNS finding here, where IPv4 and IPv6 both have an egress.
  EXPECT_TRUE(findings[0].bothFamilies);
  EXPECT_EQ(findings[0].provider, Networks{isp});
  EXPECT_EQ(findings[0].resolvers, Networks{isp});
  EXPECT_EQ(findings[1].verdict, TrafficVerdict::ipv6BypassesVpn);
  // The flag is that of the finding's own family: IPv6 is outside the tunnel although IPv4 is
  // inside it.
  EXPECT_FALSE(findings[1].tunnel);
  ASSERT_TRUE(findings[1].tunnelled);
  // The IPv6 finding also carries the egress of the tunnelled family, here IPv4's vpn, so its line
  // can name the network that was bypassed.
  EXPECT_EQ(findings[1].tunnelled->networks, Networks{vpn});
}

// The provider is what the traffic left through with no tunnel up; a round behind a tunnel,
// or one that learned no public network, keeps it.
TEST(ProviderNetwork, IsLearnedOnlyInRoundsWithoutATunnel) {
  struct Round {
    TrafficFacts facts;
    // Not compared when the round has no IPv4 egress; the loop then expects no findings at all.
    TrafficVerdict verdict;
  };
  // The order is the test. The first round knows no provider, so isp answering behind vpn is only
  // otherNetwork; the second learns isp, and the same facts later become dnsBypassesVpn. The last
  // round shows that third was not learned just before it: had it replaced isp, the verdict would
  // be otherNetwork again.
  const Round rounds[] = {
      {{path(Networks{vpn}, true), {}, Networks{isp}}, TrafficVerdict::otherNetwork},
      {{path(Networks{isp}, false), {std::nullopt, false}, Networks{isp}},
       TrafficVerdict::sameNetwork},
      {{path(std::nullopt, false), {}, Networks{isp}}, TrafficVerdict::sameNetwork},
      {{path(Networks{vpn}, true), {}, Networks{isp}}, TrafficVerdict::dnsBypassesVpn},
      {{path(Networks{vpn}, true), {}, Networks{isp}}, TrafficVerdict::dnsBypassesVpn},
      // A tunnel of IPv6 alone is a tunnel too: nothing learned.
      {{path(Networks{third}, false), path(std::nullopt, true), Networks{isp}},
       TrafficVerdict::otherNetwork},
      {{path(Networks{vpn}, true), {}, Networks{isp}}, TrafficVerdict::dnsBypassesVpn},
  };
  // One object lives through all the rounds, because what it remembers between calls is what is
  // tested.
  ProviderNetwork provider;
  int index = 0;
  for (const auto& round : rounds) {
    const auto findings = provider.judge(round.facts);
    if (!round.facts.v4.egress) {
      EXPECT_TRUE(findings.empty()) << index++;
      continue;
    }
    // One finding, since no round here gives IPv6 an egress.
    ASSERT_EQ(findings.size(), 1u) << index;
    EXPECT_EQ(findings[0].verdict, round.verdict) << index++;
  }
}

TEST(PublicAddress, IsOneRecordOfOneAddressOfTheFamily) {
  struct Case {
    DnsAnswer answer;
    IpFamily family;
    std::optional<std::string> address;
  };
  // The reading is strict and repairs nothing: two records are ambiguous, a trailing space spoils
  // the address, and one record split into "198.51.100." and "7" is refused although the joined
  // text would be valid. An address of the other family counts as none.
  const Case cases[] = {
      {records({{"198.51.100.7"}}), IpFamily::v4, "198.51.100.7"},
      {records({{"2001:db8::7"}}), IpFamily::v6, "2001:db8::7"},
      {records({{"2001:db8::7"}}), IpFamily::v4, std::nullopt},
      {records({{"198.51.100.7"}}), IpFamily::v6, std::nullopt},
      {records({{"198.51.100.7"}, {"198.51.100.8"}}), IpFamily::v4, std::nullopt},
      {records({{"198.51.100.", "7"}}), IpFamily::v4, std::nullopt},
      {records({{"198.51.100.7 "}}), IpFamily::v4, std::nullopt},
      {records({{"my address"}}), IpFamily::v4, std::nullopt},
      {records({{""}}), IpFamily::v4, std::nullopt},
      {records({{}}), IpFamily::v4, std::nullopt},
      {records({}), IpFamily::v4, std::nullopt},
      {failed(DnsFailure::refused), IpFamily::v4, std::nullopt},
  };
  for (const auto& c : cases) {
    // The failure message shows the first string of the first record, so it must first rule out an
    // answer without records and a record without strings.
    EXPECT_EQ(publicAddressOf(c.answer, c.family), c.address)
        << (c.answer.records.empty() || c.answer.records[0].empty() ? "" : c.answer.records[0][0]);
  }
}

TEST(PublicAddress, GooglesSubnetGivesItsNetworkAddress) {
  // The result is the text before the slash, given only when there is exactly one slash, the
  // address is of the asked family and the prefix length fits it: /33 is too long for the 32 bits
  // of IPv4.
  const std::vector<std::tuple<std::string, IpFamily, std::optional<std::string>>> cases = {
      {"203.0.113.0/24", IpFamily::v4, "203.0.113.0"},
      {"2001:db8:12::/56", IpFamily::v6, "2001:db8:12::"},
      {"203.0.113.0/24", IpFamily::v6, std::nullopt},
      {"203.0.113.0/33", IpFamily::v4, std::nullopt},
      {"203.0.113.0", IpFamily::v4, std::nullopt},
      {"203.0.113.0/24/0", IpFamily::v4, std::nullopt},
      {"203.0.113.0/", IpFamily::v4, std::nullopt},
      {"subnet/24", IpFamily::v4, std::nullopt},
  };
  for (const auto& [subnet, family, address] : cases)
    EXPECT_EQ(subnetAddressOf(subnet, family), address) << subnet;
}

// A probe result with only the evidence familyEgress needs. The Cloudflare cases fill
// publicAddress and the Google ones identitySubnet; nullopt means no such evidence, which differs
// from an answer that failed.
DirectResult probe(std::string server, Verdict verdict, std::optional<DnsAnswer> publicAddress,
                   std::optional<std::string> subnet = std::nullopt) {
  DirectResult result{std::move(server), serviceOf(server), {}, verdict};
  result.evidence.publicAddress = std::move(publicAddress);
  result.evidence.identitySubnet = std::move(subnet);
  return result;
}

// Only what the services' own servers said is trusted, and two sources that disagree tell
// nothing.
TEST(PublicAddress, ComesFromTheServicesOwnServersAlone) {
  const std::map<std::string, Networks> networks = {{"198.51.100.7", {vpn}},
                                                    {"203.0.113.0", {vpn}},
                                                    {"192.0.2.0", {isp}},
                                                    {"2001:db8::7", {isp}}};
  const NetworksOf networksOf = [&networks](const std::string& address) {
    const auto found = networks.find(address);
    return found != networks.end() ? std::optional(found->second) : std::nullopt;
  };
  const auto cloudflareSays = records({{"198.51.100.7"}});
  struct Case {
    const char* what;
    std::vector<DirectResult> direct;
    IpFamily family;
    // The chosen source's own text, so an egress taken from Google keeps its "/24".
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"Cloudflare's own",
       {probe("1.1.1.1", Verdict::own, cloudflareSays)},
       IpFamily::v4,
       "198.51.100.7"},
      {"1.1.1.1 intercepted",
       {probe("1.1.1.1", Verdict::intercepted, cloudflareSays)},
       IpFamily::v4,
       std::nullopt},
      {"1.1.1.1 of unknown operator",
       {probe("1.1.1.1", Verdict::unknown, cloudflareSays)},
       IpFamily::v4,
       std::nullopt},
      {"Google's subnet when Cloudflare tells nothing",
       {probe("8.8.8.8", Verdict::own, std::nullopt, "203.0.113.0/24"),
        probe("1.1.1.1", Verdict::own, failed(DnsFailure::timeout))},
       IpFamily::v4,
       "203.0.113.0/24"},
      {"Google and Cloudflare agree",
       {probe("8.8.8.8", Verdict::own, std::nullopt, "203.0.113.0/24"),
        probe("1.1.1.1", Verdict::own, cloudflareSays)},
       IpFamily::v4,
       "198.51.100.7"},
      {"Google and Cloudflare see other networks: a split path",
       {probe("8.8.8.8", Verdict::own, std::nullopt, "192.0.2.0/24"),
        probe("1.1.1.1", Verdict::own, cloudflareSays)},
       IpFamily::v4,
       std::nullopt},
      {"an address whose network is not known",
       {probe("1.1.1.1", Verdict::own, records({{"198.51.100.99"}}))},
       IpFamily::v4,
       std::nullopt},
      {"IPv6 from Cloudflare's IPv6 server",
       {probe("1.1.1.1", Verdict::own, cloudflareSays),
        probe("2606:4700:4700::1111", Verdict::own, records({{"2001:db8::7"}}))},
       IpFamily::v6,
       "2001:db8::7"},
      {"another Cloudflare server is not asked",
       {probe("1.0.0.1", Verdict::own, cloudflareSays)},
       IpFamily::v4,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto egress = familyEgress(c.family, c.direct, networksOf);
    EXPECT_EQ(egress ? std::optional(egress->address) : std::nullopt, c.address) << c.what;
  }
}

// Cloudflare's servers alone are asked the machine's address, in the same first ask as their
// other questions, in class CHAOS without recursion; its network is looked up, then the
// probe's.
TEST(PublicAddress, IsAskedOfCloudflaresProbedServersInTheirOwnAsk) {
  std::map<std::string, std::vector<std::vector<DnsQuestion>>> asked;  // each ask, by server
  std::vector<std::string> looked;
  // Scripted in place of the network, so the run is repeatable and both the questions and the
  // lookups can be recorded.
  PathCheckSources sources{
      [&asked](const std::string& server, const std::vector<DnsQuestion>& questions) {
        asked[server].push_back(questions);
        // The other servers return no answers, which leaves IPv6 without a public address.
        if (server != "1.1.1.1") return std::vector<DnsAnswer>{};
        // Answers match the questions by position; the third replies to the whoami question
        // checked below.
        return std::vector<DnsAnswer>{addresses({"172.68.1.1"}), records({{"FRA"}}),
                                      records({{"198.51.100.7"}})};
      },
      [](const std::vector<DnsQuestion>& questions) {
        return std::vector<DnsAnswer>(questions.size(), failed(DnsFailure::timeout));
      },
      [](const std::string&, const std::vector<ConfiguredResolver>&) { return SystemDnsFacts{}; },
      [&looked](const std::string& address) -> std::optional<Networks> {
        looked.push_back(address);
        if (address == "172.68.1.1") return Networks{cloudflare};
        return Networks{address == "198.51.100.7" ? vpn : isp};
      },
      [] { return true; },
      [](IpFamily family) { return family == IpFamily::v4; },
  };
  const PathReport report = runPathChecks({{{"192.168.1.1"}}, {"192.0.2.1"}, true}, sources);
  for (const auto& [server, asks] : asked) {
    // Only the first ask to a server is examined, since the address question must travel with the
    // others and not in a later ask.
    const auto& questions = asks.front();
    const bool cloudflares = server == "1.1.1.1" || server == "2606:4700:4700::1111";
    ASSERT_EQ(questions.size(), cloudflares ? 3u : 2u) << server;
    if (!cloudflares) continue;
    EXPECT_EQ(questions[2].name, "whoami.cloudflare");
    EXPECT_EQ(questions[2].type, DnsType::txt);
    EXPECT_EQ(questions[2].dnsClass, DnsClass::chaos);
    EXPECT_FALSE(questions[2].recursionDesired);
  }
  EXPECT_EQ(asked.size(), 4u);
  // The order matters: the server's own identity, then the machine's public address, then the
  // address that answered the probe.
  EXPECT_EQ(looked, (std::vector<std::string>{"172.68.1.1", "198.51.100.7", "192.0.2.1"}));
  ASSERT_TRUE(report.traffic);
  ASSERT_TRUE(report.traffic->v4.egress);
  EXPECT_EQ(report.traffic->v4.egress->networks, Networks{vpn});
  EXPECT_EQ(report.traffic->v4.tunnel, true);
  // No IPv6 server told an address, yet the tunnel state is still reported as read: false, not
  // unknown.
  EXPECT_FALSE(report.traffic->v6.egress);
  EXPECT_EQ(report.traffic->v6.tunnel, false);
  EXPECT_EQ(report.traffic->resolvers, Networks{isp});
}

}  // namespace
}  // namespace dnslens
