/*
 * Tests both the functions that turn answers into verdicts and runPathChecks, which joins them
 * into a round, without going out to the network. Recorded stands in for the round's sources: its
 * lambdas write down what they were asked and reply from its fields. A test sets those fields,
 * runs the round, then reads both the report and the record. Some tests replace a single source
 * before the run, to change what is known of networks or to watch when an ask happens. Expected
 * lists of servers and names include their order.
 */
#include "checks/round.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "support/dns_answers.h"

namespace dnslens {
namespace {

using Records = std::vector<std::vector<std::string>>;

DnsAnswer serverFailure() {
  return failed(DnsFailure::serverFailure);
}

// Returns a reference into the publicServices table, so nothing is copied; an identity missing
// from the table throws, as there would be nothing to refer to.
const PublicService& service(Identity identity) {
  for (const auto& s : publicServices)
    if (s.identity == identity) return s;
  throw std::logic_error("no such service");
}

const AsOperator google{15169, "GOOGLE, US"};
const AsOperator cloudflare{13335, "CLOUDFLARENET, US"};
// 64500 lies in the range of AS numbers reserved for documentation, so it cannot be that of a real
// service.
const AsOperator other{64500, "EXAMPLE-NET, US"};

TEST(PathChecks, ServicesAreKnownByTheirAddresses) {
  const std::vector<std::pair<std::string, std::optional<Identity>>> cases = {
      {"8.8.4.4", Identity::google},         {"2606:4700:4700::1001", Identity::cloudflare},
      {"208.67.220.220", Identity::opendns}, {"2620:fe::9", Identity::quad9},
      {"149.112.112.112", Identity::quad9},  {"8.8.8.80", std::nullopt},
      {"127.0.0.53", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& [entry, identity] : cases) {
    const PublicService* found = serviceOf(entry);
    if (!identity)
      EXPECT_EQ(found, nullptr) << entry;
    else
      EXPECT_TRUE(found != nullptr && found->identity == *identity) << entry;
  }
}

TEST(PathChecks, IdentityAnswersAreTheServicesOwnOnlyInTheirShape) {
  struct Case {
    Identity identity;
    DnsAnswer answer;
    bool own;
  };
  // Google needs a record that is an IP address; the client subnet alone is not enough. Cloudflare
  // gives a short site code such as FRA. Quad9 gives a host name in a known domain, in either case
  // and with or without the final dot, but the domain must start at a label: "evilon.quad9.net"
  // fails. OpenDNS needs "server" as a whole word, which "serverless" is not.
  const Case cases[] = {
      {Identity::google, records({{"172.253.1.5"}}), true},
      {Identity::google, records({{"edns0-client-subnet 203.0.113.0/24"}, {"2001:db8::9"}}), true},
      {Identity::google, records({{"resolver.example"}}), false},
      {Identity::google, records({{"edns0-client-subnet 203.0.113.0/24"}}), false},
      {Identity::google, records({{"edns0-client-subnet", " 192.0.2.1"}}), false},
      {Identity::google, failed(DnsFailure::noSuchName, true), false},
      {Identity::cloudflare, records({{"FRA"}}), true},
      {Identity::cloudflare, records({{"dnsmasq-2.89"}}), false},
      {Identity::cloudflare, records({{"AM", "S"}}), true},  // one record's strings joined
      {Identity::quad9, records({{"res100.fra.rrdns.pch.net"}}), true},
      {Identity::quad9, records({{"RES1.ON.QUAD9.NET."}}), true},
      {Identity::quad9, records({{"on.quad9.net.example"}}), false},
      {Identity::quad9, records({{"evilon.quad9.net"}}), false},
      {Identity::opendns, records({{"server r2001.ams"}, {"flags 20 0 2f4"}}), true},
      {Identity::opendns, records({{"serverless"}}), false},
      {Identity::opendns, failed(DnsFailure::timeout), false},
  };
  for (const auto& c : cases) {
    // Failed answers have no records, so the message looks before it takes the first string.
    EXPECT_EQ(identityMatches(c.identity, c.answer), c.own)
        << static_cast<int>(c.identity) << " "
        << (c.answer.records.empty() ? "" : c.answer.records[0][0]);
  }
}

TEST(PathChecks, GooglesIdentityNamesTheSubnetItPassedOn) {
  // The strings of one record are joined before reading, so a prefix and a subnet sent apart still
  // match. The prefix must end in a space with something after it: a bare prefix, or one that runs
  // on as "-x", names no subnet.
  const std::vector<std::pair<DnsAnswer, std::optional<std::string>>> cases = {
      {records({{"172.253.1.5"}, {"edns0-client-subnet 203.0.113.0/24"}}), "203.0.113.0/24"},
      {records({{"edns0-client-subnet", " 2001:db8::/56"}}), "2001:db8::/56"},
      {records({{"172.253.1.5"}}), std::nullopt},
      {records({{"edns0-client-subnet "}}), std::nullopt},
      {records({{"edns0-client-subnet-x 192.0.2.0/24"}}), std::nullopt},
      {failed(DnsFailure::timeout), std::nullopt},
  };
  for (const auto& [answer, subnet] : cases)
    EXPECT_EQ(identitySubnet(answer), subnet) << answer.records.size();
}

// A false alarm is worse than none: intercepted only on positive evidence.
TEST(PathChecks, DirectVerdicts) {
  // A list means that the networks are known; nullopt means that the lookup failed, which must not
  // be taken for a foreign network.
  const auto nets = [](std::vector<AsOperator> n) { return std::optional(std::move(n)); };
  struct Case {
    const char* what;
    Identity service;
    // In order: the answer to the probe name, the answer to the identity name, and the networks
    // the probe name's answer belongs to.
    DirectEvidence evidence;
    Verdict verdict;
  };
  // Known networks settle Google and Cloudflare: their own AS anywhere in the list gives own, even
  // with a wrong identity, and a list without it gives intercepted. With networks unknown, a wrong
  // or definitely absent identity is evidence only if the probe name was answered. A timeout or
  // refusal is none, and a right identity by itself stays unknown. Quad9 is judged by its
  // identity, whatever the AS.
  const Case cases[] = {
      {"its own AS, its identity",
       Identity::google,
       {addresses({"172.253.1.5"}), records({{"172.253.1.5"}}), nets({google})},
       Verdict::own},
      {"another AS",
       Identity::google,
       {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), nets({other})},
       Verdict::intercepted},
      {"its AS among several",
       Identity::google,
       {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), nets({other, google})},
       Verdict::own},
      {"no identity while the probe name is answered, networks unknown",
       Identity::google,
       {addresses({"192.0.2.1"}), failed(DnsFailure::noSuchName, true), std::nullopt},
       Verdict::intercepted},
      {"a wrong identity, networks unknown",
       Identity::cloudflare,
       {addresses({"104.16.0.1"}), records({{"unbound 1.17"}}), std::nullopt},
       Verdict::intercepted},
      {"an empty identity from its own AS",
       Identity::cloudflare,
       {addresses({"104.16.0.1"}), failed(DnsFailure::noRecords, true), nets({cloudflare})},
       Verdict::own},
      {"a wrong identity from its own AS",
       Identity::google,
       {addresses({"172.253.1.5"}), records({{"unbound 1.17"}}), nets({google})},
       Verdict::own},
      {"a wrong identity from another AS",
       Identity::cloudflare,
       {addresses({"192.0.2.1"}), records({{"unbound 1.17"}}), nets({other})},
       Verdict::intercepted},
      {"identity timed out, own AS",
       Identity::cloudflare,
       {addresses({"104.16.0.1"}), failed(DnsFailure::timeout), nets({cloudflare})},
       Verdict::own},
      {"identity refused: no evidence",
       Identity::cloudflare,
       {addresses({"104.16.0.1"}), failed(DnsFailure::refused), std::nullopt},
       Verdict::unknown},
      {"nothing answered",
       Identity::google,
       {failed(DnsFailure::timeout), failed(DnsFailure::timeout), std::nullopt},
       Verdict::noAnswer},
      {"connection refused",
       Identity::cloudflare,
       {failed(DnsFailure::connectionRefused), failed(DnsFailure::connectionRefused), std::nullopt},
       Verdict::noAnswer},
      {"operator lookups failed",
       Identity::google,
       {addresses({"172.253.1.5"}), records({{"172.253.1.5"}}), std::nullopt},
       Verdict::unknown},
      {"only the identity answered, and wrongly",
       Identity::google,
       {failed(DnsFailure::timeout), records({{"x"}}), std::nullopt},
       Verdict::unknown},
      {"Quad9 by its identity, whatever the AS",
       Identity::quad9,
       {addresses({"192.0.2.1"}), records({{"res1.on.quad9.net"}}), nets({other})},
       Verdict::own},
      {"Quad9 without its identity",
       Identity::quad9,
       {addresses({"192.0.2.1"}), records({{"ns1.example"}}), nets({other})},
       Verdict::intercepted},
      {"Quad9, identity timed out",
       Identity::quad9,
       {addresses({"192.0.2.1"}), failed(DnsFailure::timeout), nets({other})},
       Verdict::unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(directVerdict(service(c.service), c.evidence), c.verdict) << c.what;
}

TEST(PathChecks, ConfiguredPublicServicesAgainstTheAnsweringNetwork) {
  using Networks = std::optional<std::vector<AsOperator>>;
  using Names = std::vector<Identity>;
  struct Case {
    std::vector<ConfiguredResolver> configured;
    Networks answering;
    std::optional<Names> services;  // none: no verdict
    bool intercepted;
  };
  // One match among the configured services is enough to clear them: with Google and Cloudflare
  // configured, an answer from Cloudflare's network is not intercepted. Two addresses of one
  // service name it once. A private resolver in the list, Quad9 alone, an unknown operator or an
  // empty list gives no verdict at all, which is not the same as a clean one.
  const Case cases[] = {
      {{{"8.8.8.8"}, {"8.8.4.4"}}, Networks{{google}}, Names{Identity::google}, false},
      {{{"8.8.8.8", "", true}}, Networks{{other}}, Names{Identity::google}, true},
      {{{"2001:4860:4860::8888", "eth0"}}, Networks{{google}}, Names{Identity::google}, false},
      {{{"8.8.8.8"}, {"1.1.1.1"}},
       Networks{{cloudflare}},
       Names{Identity::google, Identity::cloudflare},
       false},
      {{{"8.8.8.8"}, {"192.168.1.1"}}, Networks{{other}}, std::nullopt, false},  // not all public
      {{{"9.9.9.9"}}, Networks{{other}}, std::nullopt, false},  // Quad9: identity only
      {{{"8.8.8.8"}}, std::nullopt, std::nullopt, false},       // operator not known
      {{}, Networks{{other}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured.empty() ? "" : c.configured[0].address);
    const auto result = configuredCheck(c.configured, c.answering);
    // After this assertion both sides have a value or neither has, so c.services can be
    // dereferenced below once result is known to be set.
    ASSERT_EQ(result.has_value(), c.services.has_value());
    if (!result) continue;
    Names names;
    for (const PublicService* service : result->services) names.push_back(service->identity);
    EXPECT_EQ(names, *c.services);
    EXPECT_EQ(result->intercepted, c.intercepted);
  }
}

TEST(PathChecks, ParsesTheSubnetAnswerInAnyOrder) {
  struct Case {
    Records records;
    std::optional<std::string> resolver;  // none: no usable answer
    std::optional<std::string> subnet;
  };
  const Case cases[] = {
      {{{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}, {"ip", "203.0.113.9"}},
       "192.0.2.53",
       "203.0.113.0/24"},
      {{{"ecs", "2001:db8:1::/56/48"}, {"ns", "2001:db8::53"}}, "2001:db8::53", "2001:db8:1::/56"},
      {{{"ip", "203.0.113.9"}, {"ns", "192.0.2.53"}}, "192.0.2.53", std::nullopt},
      {{{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24"}}, "192.0.2.53", std::nullopt},
      {{{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/240/0"}}, "192.0.2.53", std::nullopt},
      {{{"ns", "192.0.2.53"}, {"ecs", "evil\x1b[2J/24/0"}}, "192.0.2.53", std::nullopt},
      {{{"ns", "not-an-address"}, {"ip", "203.0.113.9"}}, "", std::nullopt},
      {{{"ns 192.0.2.53"}, {"something", "else", "entirely"}}, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parseClientSubnet(records(c.records));
    ASSERT_EQ(parsed.has_value(), c.resolver.has_value()) << c.records.size();
    if (!parsed) continue;
    EXPECT_EQ(parsed->resolver, *c.resolver);
    EXPECT_EQ(parsed->subnet, c.subnet);
  }
}

TEST(PathChecks, OnlyASubnetForwardedOutsideCloudflaresDesignIsExposed) {
  // Parses the answer the way a round does, so that the cases differ only in the records sent and
  // the networks known.
  const auto exposed = [](DnsAnswer answer, std::optional<std::vector<AsOperator>> networks) {
    return subnetExposed({answer, parseClientSubnet(answer), std::move(networks)});
  };
  const Records sent = {{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}};
  EXPECT_TRUE(exposed(records(sent), std::vector{other}));
  EXPECT_TRUE(exposed(records(sent), std::nullopt)) << "unknown operator still tells";
  // The same records as above: only the resolver's network makes the difference.
  EXPECT_FALSE(exposed(records(sent), std::vector{cloudflare}));
  EXPECT_FALSE(exposed(records({{"ns", "192.0.2.53"}}), std::vector{other}));
  EXPECT_FALSE(exposed(failed(DnsFailure::serverFailure), std::nullopt));
}

// Fake sources that record what a round asks.
struct Recorded {
  // Servers that were sent the probe questions, in the order asked; those asked a single name go
  // to the next list instead.
  std::vector<std::string> servers;
  // The questions of one name asked directly: the names that do not exist.
  std::vector<std::pair<std::string, std::string>> directNonexistent;
  // By server; one without an entry answers NXDOMAIN, the honest reply.
  std::map<std::string, DnsAnswer> nonexistentAnswer;
  std::vector<std::string> systemNames;
  // An answer of the system's resolvers other than the fixed ones; none for those.
  std::function<std::optional<DnsAnswer>(const DnsQuestion&)> systemAnswer =
      [](const DnsQuestion&) { return std::nullopt; };
  std::vector<std::string> looked;
  // Off by default, which leaves the services' IPv6 addresses out of the direct probes.
  bool ipv6 = false;
  // By server; one without an entry times out on its questions.
  std::map<std::string, std::vector<DnsAnswer>> direct;
  std::vector<std::pair<std::string, std::vector<ConfiguredResolver>>> factsAsked;
  SystemDnsFacts facts{{Transport::plain, SystemResolverTransport{}}, false};
  std::optional<bool> tunnel = false;

  // The lambdas hold a pointer to this object, so it must stay in place while the sources are in
  // use. In return, fields set after this call still take effect.
  PathCheckSources sources() {
    return {
        [this](const std::string& server, const std::vector<DnsQuestion>& questions) {
          // The number of questions tells the two uses apart: a name that does not exist is asked
          // alone, whereas the direct probes ask two or three at once.
          if (questions.size() == 1) {
            directNonexistent.emplace_back(server, questions[0].name);
            const auto found = nonexistentAnswer.find(server);
            return std::vector{found != nonexistentAnswer.end()
                                   ? found->second
                                   : failed(DnsFailure::noSuchName, true)};
          }
          servers.push_back(server);
          // Cloudflare's two main addresses are asked one question more than the other servers.
          const bool asksAddress = server == "1.1.1.1" || server == "2606:4700:4700::1111";
          EXPECT_EQ(questions.size(), asksAddress ? 3u : 2u) << server;
          EXPECT_EQ(questions[0].name, "whoami.akamai.net");
          EXPECT_EQ(questions[0].type, DnsType::a);
          const auto found = direct.find(server);
          // Two answers are given even where three were asked, so the round also has to cope with
          // a missing third one here.
          return found != direct.end() ? found->second
                                       : std::vector<DnsAnswer>(2, failed(DnsFailure::timeout));
        },
        [this](const std::vector<DnsQuestion>& questions) {
          std::vector<DnsAnswer> answers;
          for (const auto& question : questions) {
            systemNames.push_back(question.name);
            // A test's own answer goes first; otherwise the fixed ones apply. They make a resolver
            // that passes on the subnet, resolves the DNSSEC control and answers SERVFAIL to the
            // rest, which adds up to a validating resolver and says nothing about names that do
            // not exist.
            if (auto answer = systemAnswer(question))
              answers.push_back(std::move(*answer));
            else if (question.name == subnetProbeName)
              answers.push_back(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/24"}}));
            else if (question.name == "dnssec.works")
              answers.push_back(addresses({"192.0.2.80"}));
            else
              answers.push_back(serverFailure());
          }
          return answers;
        },
        [this](const std::string& name, const std::vector<ConfiguredResolver>& configured) {
          factsAsked.emplace_back(name, configured);
          return facts;
        },
        [this](const std::string& address) -> std::optional<std::vector<AsOperator>> {
          looked.push_back(address);
          // One address is Google's and any other belongs to the unrelated network, so an
          // unexpected lookup cannot pass for a service's own.
          if (address == "172.253.1.5") return std::vector{google};
          return std::vector{other};
        },
        [this] { return ipv6; },
        [this](IpFamily) { return tunnel; },
    };
  }
};

TEST(PathChecks, ARoundAsksEachServerOnceAndItsOwnNamesThroughTheSystem) {
  Recorded fake;
  fake.ipv6 = true;
  fake.direct["8.8.8.8"] = {addresses({"172.253.1.5"}), records({{"172.253.1.5"}})};
  const PathReport report = runPathChecks(
      {{{"9.9.9.9"}, {"8.8.8.8"}, {"192.168.1.1"}, {"2620:fe::fe", "eth0"}}, {"192.0.2.1"}, true},
      fake.sources());
  EXPECT_EQ(fake.servers,
            (std::vector<std::string>{"8.8.8.8", "1.1.1.1", "2001:4860:4860::8888",
                                      "2606:4700:4700::1111", "9.9.9.9", "2620:fe::fe"}));
  ASSERT_EQ(fake.systemNames.size(), 7u);
  fake.systemNames.resize(5);  // and the names that do not exist, which a test of their own reads
  EXPECT_EQ(fake.systemNames, (std::vector<std::string>{"whoami.ds.akahelp.net",
                                                        "dnssec-failed.org", "fail01.dnssec.works",
                                                        "dnssec.works", "dnssec-check.invalid"}));
  ASSERT_EQ(fake.factsAsked.size(), 1u);
  EXPECT_EQ(fake.factsAsked[0].first, "whoami.akamai.net");
  EXPECT_EQ(fake.factsAsked[0].second.size(), 4u) << "the configured resolvers, as read";
  EXPECT_EQ(fake.factsAsked[0].second[3].zone, "eth0");
  EXPECT_EQ(fake.looked, (std::vector<std::string>{"172.253.1.5", "192.0.2.53"}))
      << "the probe's egress only when every configured resolver is a public one";
  EXPECT_FALSE(report.configured) << "not every configured resolver is public";
  std::vector<Verdict> verdicts;
  for (const auto& d : report.direct) verdicts.push_back(d.verdict);
  EXPECT_EQ(verdicts,
            (std::vector<Verdict>{Verdict::own, Verdict::noAnswer, Verdict::noAnswer,
                                  Verdict::noAnswer, Verdict::noAnswer, Verdict::noAnswer}));
  ASSERT_TRUE(report.subnet);
  EXPECT_TRUE(subnetExposed(*report.subnet));
  ASSERT_TRUE(report.dnssec);
  EXPECT_EQ(report.dnssec->verdict, DnssecVerdict::validated);
  EXPECT_EQ(report.system, fake.facts);
}

TEST(PathChecks, WithoutDirectChecksARoundAsksNothingOfItsOwn) {
  Recorded fake;
  const PathReport report = runPathChecks({{{"8.8.8.8"}}, {"192.0.2.1"}, false}, fake.sources());
  EXPECT_TRUE(fake.servers.empty());
  EXPECT_TRUE(fake.systemNames.empty());
  EXPECT_TRUE(fake.factsAsked.empty()) << "resolving the probe name once more is a query too";
  ASSERT_TRUE(report.configured);
  EXPECT_TRUE(report.configured->intercepted);
  EXPECT_TRUE(report.direct.empty());
  EXPECT_FALSE(report.subnet);
  EXPECT_FALSE(report.dnssec);
  EXPECT_FALSE(report.system);
}

// A source that gives fewer answers than it was asked told nothing of the rest: no verdict, and
// the round goes on.
TEST(PathChecks, AShortAnswerListIsNoAnswer) {
  Recorded fake;
  // Two kinds of short list: none of the answers here, and only the first of them for 1.1.1.1.
  fake.direct["8.8.8.8"] = {};
  fake.direct["1.1.1.1"] = {addresses({"172.253.1.5"})};
  const PathReport report = runPathChecks({{}, {}, true}, fake.sources());
  ASSERT_EQ(report.direct.size(), 2u);
  EXPECT_EQ(report.direct[0].verdict, Verdict::noAnswer);
  // The identity answer that was not given must look like an empty one that is not definite. Were
  // it definite, it would count as a denial, and so as evidence of interception.
  EXPECT_TRUE(report.direct[1].evidence.identity.records.empty());
  EXPECT_FALSE(report.direct[1].evidence.identity.definite);
  EXPECT_TRUE(report.dnssec);
}

TEST(PathChecks, WithoutKnownNetworksNoVerdictRestsOnThem) {
  Recorded fake;
  fake.direct["8.8.8.8"] = {addresses({"172.253.1.5"}), records({{"172.253.1.5"}})};
  PathCheckSources sources = fake.sources();
  // Replaces just this source, after sources() has built the rest; the others still record into
  // fake.
  sources.networksOf = [](const std::string&) -> std::optional<std::vector<AsOperator>> {
    return std::nullopt;
  };
  const PathReport report = runPathChecks({{{"8.8.8.8"}}, {"192.0.2.1"}, true}, sources);
  EXPECT_FALSE(report.configured);
  ASSERT_FALSE(report.direct.empty());
  // The very answers that give own where the network is known give unknown here: a right identity
  // does not prove itself.
  EXPECT_EQ(report.direct.front().verdict, Verdict::unknown);
}

// A resolver put in Google's place answers its identity name with its own egress; where it
// leaves from gives it away when that is where the system's resolver leaves from.
TEST(PathChecks, AStandInLeavingAsTheSystemsResolverIsIntercepted) {
  const auto standIn = records({{"192.0.2.53"}});
  const auto forwarded = records({{"192.0.2.53"}, {"edns0-client-subnet 203.0.113.0/24"}});
  struct Case {
    const char* what;
    std::vector<ConfiguredResolver> configured;
    std::vector<std::string> systemEgress;
    DnsAnswer identity;
    std::optional<std::vector<AsOperator>> networks;
    Verdict verdict;
  };
  // Interception takes all of these: the identity's address is among the system's egress
  // addresses, Google is not configured, no client subnet was handed on and the networks are
  // unknown. The rows after the first remove one condition at a time. With an empty egress list
  // there is nothing to compare, so the verdict stays unknown.
  const Case cases[] = {
      {"a stand-in, networks unknown",
       {{"192.168.1.1"}},
       {"192.0.2.53"},
       standIn,
       std::nullopt,
       Verdict::intercepted},
      {"another egress than the system's",
       {{"192.168.1.1"}},
       {"198.51.100.7"},
       standIn,
       std::nullopt,
       Verdict::unknown},
      {"Google configured: the same egress is its own",
       {{"8.8.4.4"}},
       {"192.0.2.53"},
       standIn,
       std::nullopt,
       Verdict::unknown},
      {"a forwarder to Google: the subnet handed on",
       {{"192.168.1.1"}},
       {"192.0.2.53"},
       forwarded,
       std::nullopt,
       Verdict::unknown},
      {"the system leaves from Google's network",
       {{"192.168.1.1"}},
       {"192.0.2.53"},
       standIn,
       std::vector{google},
       Verdict::own},
      {"no probe egress", {{"192.168.1.1"}}, {}, standIn, std::nullopt, Verdict::unknown},
  };
  for (const auto& c : cases) {
    Recorded fake;
    fake.direct["8.8.8.8"] = {addresses({"192.0.2.53"}), c.identity};
    PathCheckSources sources = fake.sources();
    // Every address gets the case's networks, so the verdict cannot lean on the fake's usual
    // table. The reference to c is good for the whole round, which ends within this pass of the
    // loop.
    sources.networksOf = [&c](const std::string&) { return c.networks; };
    const PathReport report = runPathChecks({c.configured, c.systemEgress, true}, sources);
    ASSERT_FALSE(report.direct.empty());
    EXPECT_EQ(report.direct.front().verdict, c.verdict) << c.what;
  }
}

// regex_match needs the whole name to fit, so the final dot that makes a name absolute is checked
// too.
bool matches(const std::string& name, const char* pattern) {
  return std::regex_match(name, std::regex(pattern));
}

// Absolute names on real top-level domains, fresh every round; asked directly only of 8.8.8.8
// and 1.1.1.1, and only when they answered as themselves that round.
TEST(PathChecks, NamesThatDoNotExistAreFreshAbsoluteAndAskedOnlyOfWhoAnsweredAsItself) {
  Recorded fake;
  fake.ipv6 = true;
  const std::vector<DnsAnswer> ownGoogle = {addresses({"172.253.1.5"}), records({{"172.253.1.5"}})};
  fake.direct["8.8.8.8"] = ownGoogle;
  // Google's IPv6 address also answers as itself, which shows that its absence from the direct
  // list below is a choice and not a failed check.
  fake.direct["2001:4860:4860::8888"] = ownGoogle;
  // Cloudflare's address replies from an unrelated network with a foreign identity, so it is
  // judged intercepted and must not be asked.
  fake.direct["1.1.1.1"] = {addresses({"192.0.2.9"}), records({{"dnsmasq-2.89"}})};
  std::vector<std::string> namesSeen;
  for (int round = 0; round < 2; ++round) {
    // The records are cleared for each round but namesSeen is not, so a name kept from the first
    // round would show up in the second.
    fake.directNonexistent.clear();
    fake.systemNames.clear();
    const PathReport report = runPathChecks({{}, {"192.0.2.1"}, true}, fake.sources());
    ASSERT_EQ(fake.directNonexistent.size(), 1u) << "intercepted 1.1.1.1 and IPv6 not asked";
    EXPECT_EQ(fake.directNonexistent[0].first, "8.8.8.8");
    ASSERT_EQ(fake.systemNames.size(), 7u);
    // The first five system names are the fixed ones; the two random names follow at 5 and 6.
    const std::vector<std::string> asked = {fake.systemNames[5], fake.systemNames[6],
                                            fake.directNonexistent[0].second};
    EXPECT_TRUE(matches(asked[0], R"(www\.[a-z]{16}\.com\.)")) << asked[0];
    EXPECT_TRUE(matches(asked[1], R"([a-z]{16}\.net\.)")) << asked[1];
    EXPECT_TRUE(matches(asked[2], R"(www\.[a-z]{16}\.com\.)")) << asked[2];
    // Each name is added as soon as it is checked, so this also catches a round that asks Google
    // the same .com name it asked the system.
    for (const auto& name : asked) {
      EXPECT_EQ(std::count(namesSeen.begin(), namesSeen.end(), name), 0) << name;
      namesSeen.push_back(name);
    }
    ASSERT_TRUE(report.nonexistent);
    EXPECT_EQ(report.nonexistent->verdict, NonexistentVerdict::unknown) << "SERVFAIL tells nothing";
  }
}

// The rewritten address's reverse name is asked through the system's resolvers; an address
// from Google asked directly is something in the path.
TEST(PathChecks, RewrittenNamesAreTracedToWhereTheyAreRewritten) {
  struct Case {
    const char* what;
    DnsAnswer system;    // both names through the system's resolvers
    DnsAnswer reserved;  // dnssec-check.invalid
    DnsAnswer google;    // the name asked of 8.8.8.8 directly
    NonexistentVerdict verdict;
    std::optional<std::string> address;
    std::optional<std::string> reverseName;
    std::vector<std::string> reverseAsked;
  };
  const DnsAnswer missing = failed(DnsFailure::noSuchName, true);
  const Case cases[] = {
      {"honest",
       missing,
       missing,
       missing,
       NonexistentVerdict::honest,
       std::nullopt,
       std::nullopt,
       {}},
      {"a search page",
       addresses({"198.51.100.7"}),
       missing,
       missing,
       NonexistentVerdict::rewritten,
       "198.51.100.7",
       "search.example-isp.net",
       {"7.100.51.198.in-addr.arpa."}},
      {"a blocker's 0.0.0.0, which names nothing",
       addresses({"0.0.0.0"}),
       missing,
       missing,
       NonexistentVerdict::rewritten,
       "0.0.0.0",
       std::nullopt,
       {}},
      {"a captive portal",
       addresses({"10.0.0.1"}),
       addresses({"10.0.0.1"}),
       missing,
       NonexistentVerdict::everyName,
       "10.0.0.1",
       std::nullopt,
       {}},
      {"in the path",
       missing,
       missing,
       addresses({"198.51.100.8"}),
       NonexistentVerdict::inPath,
       "198.51.100.8",
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    Recorded fake;
    // Google has to answer as itself here, or the round would not ask it the name that does not
    // exist and c.google would go unused.
    fake.direct["8.8.8.8"] = {addresses({"172.253.1.5"}), records({{"172.253.1.5"}})};
    fake.nonexistentAnswer["8.8.8.8"] = c.google;
    std::vector<std::string> reverseAsked;
    fake.systemAnswer = [&](const DnsQuestion& question) -> std::optional<DnsAnswer> {
      if (question.type == DnsType::ptr) {
        reverseAsked.push_back(question.name);
        DnsAnswer named = addresses({});
        // The name comes with its final dot, while the report is expected to give it without.
        named.names = {"search.example-isp.net."};
        return named;
      }
      if (question.name == "dnssec-check.invalid") return c.reserved;
      // The final dot matters: it picks out the random names, which are absolute, and leaves
      // whoami.ds.akahelp.net to the fixed answers.
      if (question.name.ends_with(".com.") || question.name.ends_with(".net.")) return c.system;
      return std::nullopt;
    };
    const PathReport report = runPathChecks({{}, {"192.0.2.1"}, true}, fake.sources());
    ASSERT_TRUE(report.nonexistent) << c.what;
    EXPECT_EQ(report.nonexistent->verdict, c.verdict) << c.what;
    EXPECT_EQ(report.nonexistent->address, c.address) << c.what;
    EXPECT_EQ(report.nonexistent->reverseName, c.reverseName) << c.what;
    EXPECT_EQ(reverseAsked, c.reverseAsked) << c.what;
  }
}

TEST(PathChecks, OnlyGlobalUnicastIpv6CountsForTheIpv6Probes) {
  // Fills in the leading bytes and leaves the rest of the sixteen at zero, since the range is
  // decided at the front of the address.
  const auto bytes = [](std::initializer_list<unsigned char> head) {
    Ipv6Bytes out{};
    std::copy(head.begin(), head.end(), out.begin());
    return out;
  };
  const Ipv6Bytes loopback = [] {
    Ipv6Bytes out{};
    out[15] = 1;
    return out;
  }();
  EXPECT_FALSE(anyGlobalIpv6({}));
  // Loopback, link-local and unique local addresses do not count, even all together, but one
  // global address beside them is enough. Global unicast is 2000::/3, so the first byte runs from
  // 0x20 to 0x3f: 3fff:: is in and 4000:: is just past the end.
  EXPECT_FALSE(anyGlobalIpv6({loopback, bytes({0xfe, 0x80}), bytes({0xfd, 0x00})}));
  EXPECT_TRUE(anyGlobalIpv6({bytes({0xfe, 0x80}), bytes({0x20, 0x01, 0x0d, 0xb8})}));
  EXPECT_TRUE(anyGlobalIpv6({bytes({0x3f, 0xff})}));
  EXPECT_FALSE(anyGlobalIpv6({bytes({0x40, 0x00})}));
}

// The designations' questions go out beside the direct probes, to the configured resolvers
// but systemd-resolved's stub, and not at all when the round asks nothing of its own.
TEST(PathChecks, DesignationsAreAskedBesideTheDirectProbes) {
  for (const bool ownQueries : {true, false}) {
    Recorded fake;
    std::promise<void> directStarted;
    const std::shared_future<void> started = directStarted.get_future().share();
    // Several servers are probed, and setting a promise twice throws, so only the first probe may
    // signal.
    std::once_flag once;
    PathCheckSources sources = fake.sources();
    // A copy taken before the member is replaced; the new lambda calls it, and through
    // sources.direct it would call itself.
    const auto direct = sources.direct;
    sources.direct = [&](const std::string& server, const std::vector<DnsQuestion>& questions) {
      std::call_once(once, [&] { directStarted.set_value(); });
      return direct(server, questions);
    };
    std::atomic<int> asks = 0;
    std::atomic<bool> besideDirect = false;
    sources.designations = std::make_shared<DesignationMemory>([&](const std::string& server) {
      ++asks;
      // Holds the designation's ask until a direct probe has begun. A round that finished these
      // asks before it started probing would run into the ten seconds and leave this false.
      besideDirect = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      EXPECT_EQ(server, "192.168.1.1");
      return failed(DnsFailure::timeout);
    });
    const PathCheckInput input{{{"127.0.0.53"}, {"192.168.1.1", "", true}}, {}, ownQueries};
    runPathChecks(input, sources);
    // The reset has to come before the counts are read, and before asks and besideDirect go out of
    // scope: they are declared after sources and so are destroyed ahead of it.
    sources.designations.reset();  // waits for its asks
    EXPECT_EQ(asks, ownQueries ? 1 : 0);
    // Without queries of its own the round does not run the lambda, so the flag keeps its initial
    // false.
    EXPECT_EQ(besideDirect, ownQueries);
  }
}
}  // namespace
}  // namespace dnslens
