#include "app/check_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/report_text.h"
#include "probe/resolver.h"
#include "support/dns_answers.h"

namespace dnslens {
namespace {

using Records = std::vector<std::vector<std::string>>;

const DnsAnswer servfail = failed(DnsFailure::serverFailure);

const AsOperator google{15169, "GOOGLE, US"};
const AsOperator cloudflare{13335, "CLOUDFLARENET, US"};
const AsOperator other{64500, "EXAMPLE-NET, US"};

DirectResult direct(const char* server, DirectEvidence evidence, Verdict verdict) {
  return {server, serviceOf(server), std::move(evidence), verdict};
}

SubnetResult subnet(DnsAnswer answer, std::optional<std::vector<AsOperator>> networks) {
  return {answer, parseClientSubnet(answer), std::move(networks)};
}

TEST(CheckText, DirectLinesSayWhoAnswered) {
  struct Case {
    DirectResult result;
    std::string line;
  };
  const Case cases[] = {
      {direct("8.8.8.8", {addresses({"172.253.1.5"}), records({{"172.253.1.5"}}), {{google}}},
              Verdict::own),
       "Direct to 8.8.8.8 (Google Public DNS): answered by AS15169 GOOGLE, US"},
      {direct("8.8.8.8", {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), {{other}}},
              Verdict::intercepted),
       "Direct to 8.8.8.8 (Google Public DNS): answered by AS64500 EXAMPLE-NET, US "
       "\u2014 intercepted"},
      {direct("2620:fe::fe", {addresses({"192.0.2.9"}), failed(DnsFailure::noSuchName, true), {}},
              Verdict::intercepted),
       "Direct to 2620:fe::fe (Quad9): answered by 192.0.2.9 \u2014 intercepted"},
      {direct("8.8.4.4",
              {addresses({"192.0.2.9\x1b[2J"}), failed(DnsFailure::noSuchName, true), {}},
              Verdict::intercepted),
       "Direct to 8.8.4.4 (Google Public DNS): answered by 192.0.2.9?[2J \u2014 intercepted"},
      {direct("8.8.4.4", {failed(DnsFailure::timeout), records({{"x"}}), {}}, Verdict::intercepted),
       "Direct to 8.8.4.4 (Google Public DNS): answered by a server that does not name itself "
       "\u2014 intercepted"},
      {direct("1.1.1.1", {failed(DnsFailure::timeout), failed(DnsFailure::timeout), {}},
              Verdict::noAnswer),
       "Direct to 1.1.1.1 (Cloudflare): no answer"},
      {direct("1.1.1.1", {addresses({"104.16.0.1"}), records({{"LHR"}}), {}}, Verdict::unknown),
       "Direct to 1.1.1.1 (Cloudflare): answered, operator unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(directLine(c.result), c.line);
}

TEST(CheckText, ConfiguredLinesNameTheServicesAndWhoAnswered) {
  const PublicService* googleDns = serviceOf("8.8.8.8");
  const PublicService* cloudflareDns = serviceOf("1.1.1.1");
  EXPECT_EQ(configuredLine({{googleDns}, {google}, false}),
            "Configured Google Public DNS: answered by AS15169 GOOGLE, US");
  EXPECT_EQ(configuredLine({{googleDns}, {other}, true}),
            "Configured Google Public DNS: answered by AS64500 EXAMPLE-NET, US \u2014 intercepted");
  EXPECT_EQ(configuredLine({{googleDns, cloudflareDns}, {cloudflare}, false}),
            "Configured Google Public DNS and Cloudflare: answered by AS13335 CLOUDFLARENET, US");
}

TEST(CheckText, SubnetLinesTellCloudflaresDesignApart) {
  const Records sent = {{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}};
  EXPECT_EQ(subnetLine(subnet(records(sent), std::vector{other})),
            "Client subnet sent to authoritative servers: 203.0.113.0/24");
  EXPECT_EQ(subnetLine(subnet(records(sent), std::nullopt)),
            "Client subnet sent to authoritative servers: 203.0.113.0/24");
  EXPECT_EQ(subnetLine(subnet(records(sent), std::vector{cloudflare})),
            "Client subnet: 203.0.113.0/24, which Cloudflare sends only to this test name, by "
            "design");
  EXPECT_EQ(subnetLine(subnet(records({{"ns", "192.0.2.53"}}), std::vector{other})),
            "Client subnet: not sent");
  EXPECT_EQ(subnetLine(subnet(failed(DnsFailure::serverFailure), std::nullopt)),
            "Client subnet: unknown (server failure)");
}

// Answers in the table's order: dnssec-failed.org, fail01.dnssec.works (both signed wrongly),
// dnssec.works (the control), dnssec-check.invalid (cannot exist).
TEST(CheckText, DnssecLinesSayWhereValidationHappensOrWhyNothingCanBeTold) {
  const DnsAnswer timedOut = failed(DnsFailure::timeout);
  const DnsAnswer noSuchName = failed(DnsFailure::noSuchName, true);
  const DnsAnswer control = resolvedTo("192.0.2.80", true);
  struct Case {
    std::vector<DnsAnswer> answers;
    std::optional<bool> stubValidates;
    std::string line;
  };
  const Case cases[] = {
      {{servfail, servfail, control, noSuchName},
       false,
       "DNSSEC: validated by the upstream resolver"},
      {{servfail, servfail, control, noSuchName}, true, "DNSSEC: validated by systemd-resolved"},
      {{servfail, servfail, resolvedTo("192.0.2.80"), timedOut},
       std::nullopt,
       "DNSSEC: validated; answers arrive without the AD flag"},
      {{servfail, resolvedTo("192.0.2.81"), control, noSuchName},
       false,
       "DNSSEC: not validated \u2014 a forged signature was accepted for fail01.dnssec.works"},
      {{resolvedTo("192.0.2.82"), resolvedTo("192.0.2.81"), resolvedTo("192.0.2.80"), noSuchName},
       std::nullopt,
       "DNSSEC: not validated \u2014 a forged signature was accepted for dnssec-failed.org and "
       "fail01.dnssec.works"},
      {{resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"),
        resolvedTo("10.0.0.1")},
       std::nullopt,
       "DNSSEC: can't tell (the resolver answers even a name that cannot exist, as a captive "
       "portal does)"},
      {{servfail, servfail, servfail, noSuchName},
       false,
       "DNSSEC: can't tell (the correctly signed dnssec.works did not resolve: server failure)"},
      {{resolvedTo("192.0.2.82"), servfail, noSuchName, noSuchName},
       false,
       "DNSSEC: can't tell (the correctly signed dnssec.works did not resolve: no such host)"},
      {{timedOut, timedOut, timedOut, timedOut},
       std::nullopt,
       "DNSSEC: can't tell (the correctly signed dnssec.works did not resolve: i/o timeout)"},
      {{servfail, timedOut, control, noSuchName},
       false,
       "DNSSEC: can't tell (fail01.dnssec.works: i/o timeout)"},
      {{noSuchName, failed(DnsFailure::refused), control, noSuchName},
       false,
       "DNSSEC: can't tell (dnssec-failed.org: no such host; fail01.dnssec.works: query "
       "refused)"},
      {{servfail, servfail}, false, "DNSSEC: can't tell"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dnssecLine(dnssecCheck(c.answers), c.stubValidates), c.line) << c.line;
}

TEST(CheckText, TransportLinesSayWhatTheSystemTold) {
  using enum DotMode;
  using enum AnswerTravel;
  struct Case {
    TransportSource source;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {std::monostate{}, std::nullopt},
      {SystemResolverTransport{}, "Transport: plain text (the system resolver does not encrypt)"},
      {LocalResolverTransport{},
       "Transport: sent to a local resolver; its upstream transport is unknown"},
      {ResolvedTransport{strict, encrypted},
       "Transport: DNS over TLS (strict), this answer travelled encrypted"},
      {ResolvedTransport{strict, plain},
       "Transport: DNS over TLS (strict), this answer travelled in plain text"},
      {ResolvedTransport{strict, local},
       "Transport: DNS over TLS (strict), this answer never left the machine"},
      {ResolvedTransport{strict, std::nullopt},
       "Transport: DNS over TLS (strict), and no answer came: strict mode sends nothing in "
       "plain text, so lookups fail while no DNS server answers over TLS (port 853)"},
      {ResolvedTransport{opportunistic, plain},
       "Transport: DNS over TLS (opportunistic), this answer travelled in plain text"},
      {ResolvedTransport{opportunistic, std::nullopt},
       "Transport: DNS over TLS (opportunistic), no answer to observe"},
      {ResolvedTransport{off, plain}, "Transport: plain text"},
      {ResolvedTransport{off, std::nullopt}, "Transport: plain text"},
      {ResolvedTransport{off, local}, "Transport: plain text (this answer never left the machine)"},
      {ResolvedTransport{off, encrypted}, "Transport: this answer travelled encrypted"},
      {ResolvedTransport{unknown, encrypted}, "Transport: this answer travelled encrypted"},
      {ResolvedTransport{unknown, plain}, "Transport: plain text"},
      {ResolvedTransport{unknown, local}, "Transport: this answer never left the machine"},
      {DohTransport{}, "Transport: plain text"},
      {DohTransport{{}, {"192.0.2.53"}}, "Transport: plain text"},
      {DohTransport{{{true, false, {"1.1.1.1"}}}, {}},
       "Transport: DNS over HTTPS (automatic template) for 1.1.1.1"},
      {DohTransport{{{false, false, {"192.0.2.1"}}}, {}},
       "Transport: DNS over HTTPS (manual template) for 192.0.2.1"},
      // Longer than outside text may be: the program's own words are never cut.
      {DohTransport{{{true, true, {"1.1.1.1", "1.0.0.1"}}}, {"192.0.2.53"}},
       "Transport: DNS over HTTPS (automatic template, may fall back to plain text) for 1.1.1.1 "
       "and 1.0.0.1; plain text to 192.0.2.53"},
      {DohTransport{{{true, false, {"1.1.1.1", "1.0.0.1"}}, {false, false, {"192.0.2.1"}}}, {}},
       "Transport: DNS over HTTPS (automatic template) for 1.1.1.1 and 1.0.0.1; DNS over HTTPS "
       "(manual template) for 192.0.2.1"},
      // The servers' addresses come from the registry, and stay cleaned and bounded.
      {DohTransport{{{false, false, {"192.0.2.1\n" + std::string(70, '1')}}}, {}},
       "Transport: DNS over HTTPS (manual template) for 192.0.2.1?" + std::string(54, '1')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transportLine({{Transport::unknown, c.source}, std::nullopt}), c.line)
        << c.line.value_or("<none>");
  }
}

TEST(CheckText, CheckLinesFollowTheReportsOrder) {
  PathReport report;
  report.direct = {
      direct("1.1.1.1", {failed(DnsFailure::timeout), failed(DnsFailure::timeout), {}},
             Verdict::noAnswer),
      direct("8.8.8.8", {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), {{other}}},
             Verdict::intercepted)};
  report.configured = ConfiguredResult{{serviceOf("8.8.8.8")}, {other}, true};
  report.subnet =
      subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/24"}}), std::vector{other});
  report.dnssec = dnssecCheck({servfail, servfail, addresses({"192.0.2.80"}), servfail});
  report.system = SystemDnsFacts{{Transport::plain, ResolvedTransport{DotMode::off, {}}}, true};
  EXPECT_EQ(checkLines(report),
            (std::vector<std::string>{
                "Configured Google Public DNS: answered by AS64500 EXAMPLE-NET, US \u2014 "
                "intercepted",
                "Direct to 1.1.1.1 (Cloudflare): no answer",
                "Direct to 8.8.8.8 (Google Public DNS): answered by AS64500 EXAMPLE-NET, US "
                "\u2014 intercepted",
                "Client subnet sent to authoritative servers: 203.0.113.0/24",
                "DNSSEC: validated by systemd-resolved; answers arrive without the AD flag",
                "Transport: plain text",
            }));
  report.system = SystemDnsFacts{};
  EXPECT_EQ(checkLines(report).back(), "DNSSEC: validated; answers arrive without the AD flag")
      << "no transport line when the system told nothing";
}

TEST(ChecksNotice, SaysWhatTurnedAndNamesAFewChecksAtMost) {
  const TurnedCheck forwarded{
      NoticeKind::clientSubnet,
      subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}}), std::nullopt)};
  const std::string forwardedLine = "Client subnet sent to authoritative servers: 203.0.113.0/24";
  const auto intercepted = [](const char* server) {
    return TurnedCheck{NoticeKind::interception,
                       direct(server, {addresses({"192.0.2.1"}), records({{"x"}}), {{other}}},
                              Verdict::intercepted)};
  };
  const auto interceptedLine = [](const std::string& server, const char* service) {
    return "Direct to " + server + " (" + service +
           "): answered by AS64500 EXAMPLE-NET, US \u2014 intercepted";
  };
  const std::vector<DnsAnswer> forged(4, addresses({"192.0.2.81"}));
  const TurnedCheck unvalidated{NoticeKind::validationLost,
                                DnssecFinding{{forged, DnssecVerdict::notValidated}, std::nullopt}};
  const std::string unvalidatedLine =
      "DNSSEC: not validated \u2014 a forged signature was accepted for dnssec-failed.org and "
      "fail01.dnssec.works";
  const TurnedCheck plain{NoticeKind::encryptionLost,
                          TransportFinding{Transport::plain, SystemResolverTransport{}}};
  const std::string plainLine = "Transport: plain text (the system resolver does not encrypt)";
  struct Case {
    std::vector<TurnedCheck> turned;
    Notice notice;
  };
  const Case cases[] = {
      {{forwarded}, {"Your resolver forwards your subnet", forwardedLine}},
      {{unvalidated}, {"Your DNS answers are no longer validated", unvalidatedLine}},
      {{plain}, {"Your DNS no longer travels encrypted", plainLine}},
      {{forwarded, plain, unvalidated},
       {"Your DNS answers are no longer validated",
        forwardedLine + "\n" + plainLine + "\n" + unvalidatedLine}},
      {{forwarded, intercepted("8.8.8.8")},
       {"Something on the network answers DNS",
        forwardedLine + "\n" + interceptedLine("8.8.8.8", "Google Public DNS")}},
      {{intercepted("8.8.8.8"), intercepted("1.1.1.1"), intercepted("9.9.9.9"),
        intercepted("8.8.4.4"), forwarded},
       {"Something on the network answers DNS",
        interceptedLine("8.8.8.8", "Google Public DNS") + "\n" +
            interceptedLine("1.1.1.1", "Cloudflare") + "\n" + interceptedLine("9.9.9.9", "Quad9") +
            "\nand 2 more"}},
  };
  for (const auto& c : cases) EXPECT_EQ(checksNotice(c.turned), c.notice) << c.notice.body;
}

// A portal's answer to every name is shown in the window as it comes, but the report and the
// tooltip never present it as a resolver's egress, nor its network as a resolver's operator.
TEST(CheckText, TheAnswerToEveryNameIsNoResolver) {
  const std::string words =
      "answers every name, even one that cannot exist: a login page or filter, not a resolver";
  const OperatorCache::Entry known{OperatorCache::State::known, {{64500, "EXAMPLE-NET, US"}}};
  EXPECT_EQ(operatorLine("192.0.2.200", known, {"192.0.2.200"}), "192.0.2.200  " + words);
  EXPECT_EQ(operatorLine("203.0.113.9", known, {"192.0.2.200"}),
            "203.0.113.9  AS64500 EXAMPLE-NET, US");
  EXPECT_EQ(addressDescription("192.0.2.200", std::nullopt, {"192.0.2.200"}), words);
  struct Case {
    std::string addressText;
    std::vector<std::string> answersEveryName;
    std::string firstLine;
  };
  const std::string seen = "Effective upstream resolver, as whoami.akamai.net sees it: ";
  const Case cases[] = {
      {"192.0.2.200", {"192.0.2.200"}, seen + "unknown \u2014 192.0.2.200 " + words},
      {"192.0.2.200, 192.0.2.201",
       {"192.0.2.200", "192.0.2.201"},
       seen + "unknown \u2014 192.0.2.200 and 192.0.2.201 answer every name, even one that cannot "
              "exist: a login page or filter, not a resolver"},
      {"203.0.113.9", {}, seen + "203.0.113.9"},
  };
  for (const auto& c : cases) {
    ShownWindow shown{c.addressText, {}, "", "10.0.0.1", {}, "OK", "Last updated: now", {}};
    shown.answersEveryName = c.answersEveryName;
    const std::string report = windowReport(shown);
    EXPECT_EQ(report.substr(0, report.find('\n')), c.firstLine);
  }
}

}  // namespace
}  // namespace dnslens
