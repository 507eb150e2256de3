#include "app/check_text.h"

#include <gtest/gtest.h>

#include <cctype>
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

const std::string intercepted =
    ". Something on your network (router, provider) answers DNS sent to other servers. To "
    "reach the real server, use encrypted DNS (DNS over TLS or HTTPS), which nothing on the way "
    "can answer in its place.";
const std::string noReply =
    " \u2014 DNS sent straight to it got no reply: this network blocks DNS to outside servers, "
    "or the service cannot be reached";
const std::string handedOn =
    " \u2014 your resolver hands 203.0.113.0/24, the start of your address, to the name servers "
    "of every site you look up. They learn roughly where you are. To keep that to yourself, use "
    "a resolver that does not forward the client subnet.";
const std::string refusedForged =
    " refused forged answers: it checks the signatures that prove answers genuine";
const std::string withoutAd =
    "; answers arrive without the AD flag, the mark that tells other programs an answer was "
    "checked";
const std::string forgedReachYou =
    ". Forged answers can reach you: nothing checks the signatures that prove an answer genuine. ";
const std::string cantTell = "DNSSEC: can't tell whether forged answers are refused";
const std::string readable =
    ". Anyone on the path (your network, your provider) can read the names you look up. To "
    "encrypt your lookups, ";
const std::string resolvedAdvice =
    "use DNS servers that offer DNS over TLS and set DNSOverTLS=yes in resolved.conf.";
const std::string strictMode = "DNS over TLS is strict (it never falls back to plain text), and ";
const std::string opportunisticMode =
    "DNS over TLS is opportunistic (encrypted only where the server offers it), and ";

TEST(CheckText, DirectLinesSayWhoAnswered) {
  struct Case {
    DirectResult result;
    std::string line;
    bool unconfirmed = false;
  };
  const Case cases[] = {
      {direct("8.8.8.8", {addresses({"172.253.1.5"}), records({{"172.253.1.5"}}), {{google}}},
              Verdict::own),
       "8.8.8.8 (Google Public DNS): not intercepted \u2014 answered by Google Public DNS itself "
       "(AS15169 GOOGLE, US)"},
      {direct("9.9.9.9", {addresses({"192.0.2.9"}), records({{"res100.on.quad9.net"}}), {}},
              Verdict::own),
       "9.9.9.9 (Quad9): not intercepted \u2014 answered by Quad9 itself (192.0.2.9)"},
      {direct("9.9.9.9", {failed(DnsFailure::timeout), records({{"res100.on.quad9.net"}}), {}},
              Verdict::own),
       "9.9.9.9 (Quad9): not intercepted \u2014 answered by Quad9 itself"},
      {direct("8.8.8.8", {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), {{other}}},
              Verdict::intercepted),
       "8.8.8.8 (Google Public DNS): intercepted \u2014 answered by AS64500 EXAMPLE-NET, US "
       "instead of Google Public DNS" +
           intercepted},
      {direct("8.8.8.8", {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), {{other}}},
              Verdict::intercepted),
       "8.8.8.8 (Google Public DNS): intercepted (unconfirmed) \u2014 answered by AS64500 "
       "EXAMPLE-NET, US instead of Google Public DNS" +
           intercepted,
       true},
      {direct("2620:fe::fe", {addresses({"192.0.2.9"}), failed(DnsFailure::noSuchName, true), {}},
              Verdict::intercepted),
       "2620:fe::fe (Quad9): intercepted \u2014 answered by 192.0.2.9 instead of Quad9" +
           intercepted},
      {direct("8.8.4.4",
              {addresses({"192.0.2.9\x1b[2J"}), failed(DnsFailure::noSuchName, true), {}},
              Verdict::intercepted),
       "8.8.4.4 (Google Public DNS): intercepted \u2014 answered by 192.0.2.9?[2J instead of "
       "Google Public DNS" +
           intercepted},
      {direct("8.8.4.4", {failed(DnsFailure::timeout), records({{"x"}}), {}}, Verdict::intercepted),
       "8.8.4.4 (Google Public DNS): intercepted \u2014 answered by a server that does not name "
       "itself instead of Google Public DNS" +
           intercepted},
      {direct("1.1.1.1", {failed(DnsFailure::timeout), failed(DnsFailure::timeout), {}},
              Verdict::noAnswer),
       "1.1.1.1 (Cloudflare): no answer" + noReply},
      // Only an interception waits for a second round.
      {direct("1.1.1.1", {failed(DnsFailure::timeout), failed(DnsFailure::timeout), {}},
              Verdict::noAnswer),
       "1.1.1.1 (Cloudflare): no answer" + noReply, true},
      {direct("1.1.1.1", {addresses({"104.16.0.1"}), records({{"LHR"}}), {}}, Verdict::unknown),
       "1.1.1.1 (Cloudflare): can't tell \u2014 answered by 104.16.0.1, but nothing shows "
       "whether that is Cloudflare itself"},
  };
  for (const auto& c : cases) EXPECT_EQ(directLine(c.result, c.unconfirmed), c.line);
}

TEST(CheckText, ConfiguredLinesNameTheServicesAndWhoAnswered) {
  const PublicService* googleDns = serviceOf("8.8.8.8");
  const PublicService* cloudflareDns = serviceOf("1.1.1.1");
  EXPECT_EQ(configuredLine({{googleDns}, {google}, false}),
            "Configured Google Public DNS: not intercepted \u2014 answered by AS15169 GOOGLE, US");
  EXPECT_EQ(configuredLine({{googleDns}, {other}, true}),
            "Configured Google Public DNS: intercepted \u2014 answered by AS64500 EXAMPLE-NET, US "
            "instead of Google Public DNS" +
                intercepted);
  EXPECT_EQ(configuredLine({{googleDns}, {other}, true}, true),
            "Configured Google Public DNS: intercepted (unconfirmed) \u2014 answered by AS64500 "
            "EXAMPLE-NET, US instead of Google Public DNS" +
                intercepted);
  EXPECT_EQ(configuredLine({{googleDns, cloudflareDns}, {cloudflare}, false}),
            "Configured Google Public DNS and Cloudflare: not intercepted \u2014 answered by "
            "AS13335 CLOUDFLARENET, US");
}

TEST(CheckText, SubnetLinesTellCloudflaresDesignApart) {
  const Records sent = {{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}};
  EXPECT_EQ(subnetLine(subnet(records(sent), std::vector{other})),
            "Client subnet: sent" + handedOn);
  EXPECT_EQ(subnetLine(subnet(records(sent), std::nullopt)), "Client subnet: sent" + handedOn);
  EXPECT_EQ(subnetLine(subnet(records(sent), std::vector{cloudflare})),
            "Client subnet: not sent to other sites \u2014 203.0.113.0/24, the start of your "
            "address, which Cloudflare sends only to this test name, by design");
  EXPECT_EQ(subnetLine(subnet(records({{"ns", "192.0.2.53"}}), std::vector{other})),
            "Client subnet: not sent \u2014 your resolver keeps the start of your address, which "
            "shows roughly where you are, from the name servers of the sites you look up");
  EXPECT_EQ(subnetLine(subnet(failed(DnsFailure::serverFailure), std::nullopt)),
            "Client subnet: can't tell whether sites learn where you are (the test name did not "
            "resolve: server failure)");
  EXPECT_EQ(subnetLine(subnet(records({{"unexpected"}}), std::nullopt)),
            "Client subnet: can't tell whether sites learn where you are (the test name gave no "
            "usable answer)");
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
       "DNSSEC: validated by the upstream resolver \u2014 the server that systemd-resolved "
       "forwards to" +
           refusedForged},
      {{servfail, servfail, control, noSuchName},
       true,
       "DNSSEC: validated by systemd-resolved \u2014 systemd-resolved, on this computer," +
           refusedForged},
      {{servfail, servfail, resolvedTo("192.0.2.80"), timedOut},
       std::nullopt,
       "DNSSEC: validated \u2014 your resolver" + refusedForged + withoutAd},
      {{servfail, resolvedTo("192.0.2.81"), control, noSuchName},
       false,
       "DNSSEC: not validated \u2014 a forged signature was accepted for fail01.dnssec.works" +
           forgedReachYou +
           "Turn validation on in systemd-resolved (DNSSEC=yes in resolved.conf), or use a "
           "resolver that validates DNSSEC."},
      {{resolvedTo("192.0.2.82"), resolvedTo("192.0.2.81"), resolvedTo("192.0.2.80"), noSuchName},
       std::nullopt,
       "DNSSEC: not validated \u2014 a forged signature was accepted for dnssec-failed.org and "
       "fail01.dnssec.works" +
           forgedReachYou + "Use a resolver that validates DNSSEC."},
      {{resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"),
        resolvedTo("10.0.0.1")},
       std::nullopt,
       cantTell +
           " (the resolver answers even a name that cannot exist, as a captive portal does). If "
           "this network has a sign-in page, sign in; the checks run again at the next "
           "refresh."},
      {{servfail, servfail, servfail, noSuchName},
       false,
       cantTell + " (the correctly signed dnssec.works did not resolve: server failure)"},
      {{resolvedTo("192.0.2.82"), servfail, noSuchName, noSuchName},
       false,
       cantTell + " (the correctly signed dnssec.works did not resolve: no such host)"},
      {{timedOut, timedOut, timedOut, timedOut},
       std::nullopt,
       cantTell + " (the correctly signed dnssec.works did not resolve: i/o timeout)"},
      {{servfail, timedOut, control, noSuchName},
       false,
       cantTell + " (fail01.dnssec.works: i/o timeout)"},
      {{noSuchName, failed(DnsFailure::refused), control, noSuchName},
       false,
       cantTell + " (dnssec-failed.org: no such host; fail01.dnssec.works: query refused)"},
      {{servfail, servfail}, false, cantTell},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dnssecLine(dnssecCheck(c.answers), c.stubValidates), c.line) << c.line;
}

// The verdict is the finding's, as the system's rules made it; the words say what was seen.
TEST(CheckText, TransportLinesSayWhatTheSystemTold) {
  using enum DotMode;
  using enum AnswerTravel;
  struct Case {
    TransportFinding finding;
    std::optional<std::string> line;
  };
  const std::string dohAdvice =
      "turn DNS over HTTPS on in Windows' DNS settings, for servers that offer it.";
  const Case cases[] = {
      {{Transport::unknown, std::monostate{}}, std::nullopt},
      {{Transport::plain, SystemResolverTransport{}},
       "Transport: plain text \u2014 the system resolver does not encrypt" + readable +
           "use a resolver on this computer that does, such as systemd-resolved with DNS over "
           "TLS."},
      {{Transport::unknown, LocalResolverTransport{}},
       "Transport: unknown \u2014 sent to a local resolver, whose upstream transport (how it "
       "passes lookups on) is not known"},
      {{Transport::encrypted, ResolvedTransport{strict, encrypted}},
       "Transport: encrypted \u2014 " + strictMode + "this answer travelled encrypted"},
      {{Transport::plain, ResolvedTransport{strict, plain}},
       "Transport: plain text \u2014 " + strictMode + "this answer travelled in plain text" +
           readable + resolvedAdvice},
      {{Transport::encrypted, ResolvedTransport{strict, local}},
       "Transport: encrypted \u2014 " + strictMode + "this answer never left the machine"},
      // Every lookup fails, and nothing else in the window says why.
      {{Transport::encrypted, ResolvedTransport{strict, std::nullopt}},
       "Transport: lookups fail \u2014 strict DNS over TLS is why: it never falls back to plain "
       "text, and no DNS server answers over TLS (port 853). Use DNS servers that offer DNS over "
       "TLS, or set DNSOverTLS=opportunistic in resolved.conf."},
      {{Transport::plain, ResolvedTransport{opportunistic, plain}},
       "Transport: plain text \u2014 " + opportunisticMode + "this answer travelled in plain text" +
           readable + resolvedAdvice},
      {{Transport::encrypted, ResolvedTransport{opportunistic, encrypted}},
       "Transport: encrypted \u2014 " + opportunisticMode + "this answer travelled encrypted"},
      {{Transport::unknown, ResolvedTransport{opportunistic, std::nullopt}},
       "Transport: unknown \u2014 " + opportunisticMode + "no answer came to observe"},
      {{Transport::plain, ResolvedTransport{off, plain}},
       "Transport: plain text \u2014 DNS over TLS is off, and this answer travelled in plain text" +
           readable + resolvedAdvice},
      {{Transport::plain, ResolvedTransport{off, std::nullopt}},
       "Transport: plain text \u2014 DNS over TLS is off, and no answer came to observe" +
           readable + resolvedAdvice},
      {{Transport::plain, ResolvedTransport{off, local}},
       "Transport: plain text \u2014 DNS over TLS is off, and this answer never left the machine" +
           readable + resolvedAdvice},
      {{Transport::encrypted, ResolvedTransport{unknown, encrypted}},
       "Transport: encrypted \u2014 this answer travelled encrypted"},
      {{Transport::plain, ResolvedTransport{unknown, plain}},
       "Transport: plain text \u2014 this answer travelled in plain text" + readable +
           resolvedAdvice},
      {{Transport::unknown, ResolvedTransport{unknown, local}},
       "Transport: unknown \u2014 this answer never left the machine"},
      {{Transport::plain, DohTransport{}},
       "Transport: plain text \u2014 no DNS over HTTPS is set up" + readable + dohAdvice},
      {{Transport::plain, DohTransport{{}, {"192.0.2.53"}}},
       "Transport: plain text \u2014 no DNS over HTTPS is set up for 192.0.2.53" + readable +
           dohAdvice},
      {{Transport::encrypted, DohTransport{{{true, false, {"1.1.1.1"}}}, {}}},
       "Transport: encrypted \u2014 DNS over HTTPS (automatic template) for 1.1.1.1"},
      {{Transport::encrypted, DohTransport{{{false, false, {"192.0.2.1"}}}, {}}},
       "Transport: encrypted \u2014 DNS over HTTPS (manual template) for 192.0.2.1"},
      // Longer than outside text may be: the program's own words are never cut.
      {{Transport::plain, DohTransport{{{true, true, {"1.1.1.1", "1.0.0.1"}}}, {"192.0.2.53"}}},
       "Transport: partly plain text \u2014 DNS over HTTPS (automatic template, may fall back to "
       "plain text) for 1.1.1.1 and 1.0.0.1; plain text to 192.0.2.53" +
           readable + dohAdvice},
      {{Transport::encrypted,
        DohTransport{{{true, false, {"1.1.1.1", "1.0.0.1"}}, {false, false, {"192.0.2.1"}}}, {}}},
       "Transport: encrypted \u2014 DNS over HTTPS (automatic template) for 1.1.1.1 and 1.0.0.1; "
       "DNS over HTTPS (manual template) for 192.0.2.1"},
      // The servers' addresses come from the registry, and stay cleaned and bounded.
      {{Transport::encrypted,
        DohTransport{{{false, false, {"192.0.2.1\n" + std::string(70, '1')}}}, {}}},
       "Transport: encrypted \u2014 DNS over HTTPS (manual template) for 192.0.2.1?" +
           std::string(54, '1')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transportLine({c.finding, std::nullopt}), c.line) << c.line.value_or("<none>");
}

// Every line starts with what it is about and its verdict; a good one says no more than the
// evidence, a bad one ends in what to do.
TEST(CheckText, EachLineStartsWithItsSubjectAndVerdictAndABadOneSaysWhatToDo) {
  const DnsAnswer noSuchName = failed(DnsFailure::noSuchName, true);
  const DnsAnswer control = resolvedTo("192.0.2.80", true);
  const std::vector<DnsAnswer> refused = {servfail, servfail, control, noSuchName};
  const std::vector<DnsAnswer> forged = {resolvedTo("192.0.2.81"), servfail, control, noSuchName};
  const std::vector<DnsAnswer> portal(4, resolvedTo("10.0.0.1"));
  const auto dnssecFinding = [](const std::vector<DnsAnswer>& answers, std::optional<bool> stub) {
    return DnssecFinding{dnssecCheck(answers), stub};
  };
  struct Case {
    CheckFacts facts;
    std::string start;  // "subject: verdict"
    bool advises;
  };
  const Case cases[] = {
      {direct("8.8.8.8", {addresses({"192.0.2.1"}), records({{"x"}}), {{google}}}, Verdict::own),
       "8.8.8.8 (Google Public DNS): not intercepted", false},
      {direct("8.8.8.8", {addresses({"192.0.2.1"}), records({{"x"}}), {{other}}},
              Verdict::intercepted),
       "8.8.8.8 (Google Public DNS): intercepted", true},
      {direct("1.1.1.1", {}, Verdict::noAnswer), "1.1.1.1 (Cloudflare): no answer", false},
      {direct("1.1.1.1", {addresses({"104.16.0.1"}), {}, {}}, Verdict::unknown),
       "1.1.1.1 (Cloudflare): can't tell", false},
      {ConfiguredResult{{serviceOf("8.8.8.8")}, {google}, false},
       "Configured Google Public DNS: not intercepted", false},
      {ConfiguredResult{{serviceOf("8.8.8.8")}, {other}, true},
       "Configured Google Public DNS: intercepted", true},
      {subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}}), std::nullopt),
       "Client subnet: sent", true},
      {subnet(records({{"ns", "192.0.2.53"}}), std::nullopt), "Client subnet: not sent", false},
      {subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}}), {{cloudflare}}),
       "Client subnet: not sent to other sites", false},
      {subnet(failed(DnsFailure::timeout), std::nullopt), "Client subnet: can't tell", false},
      {dnssecFinding(refused, true), "DNSSEC: validated by systemd-resolved", false},
      {dnssecFinding(refused, false), "DNSSEC: validated by the upstream resolver", false},
      {dnssecFinding(forged, false), "DNSSEC: not validated", true},
      {dnssecFinding(forged, std::nullopt), "DNSSEC: not validated", true},
      {dnssecFinding(portal, std::nullopt), "DNSSEC: can't tell", true},
      {dnssecFinding({servfail, servfail, servfail, servfail}, std::nullopt), "DNSSEC: can't tell",
       false},
      {TransportFinding{Transport::plain, SystemResolverTransport{}}, "Transport: plain text",
       true},
      {TransportFinding{Transport::unknown, LocalResolverTransport{}}, "Transport: unknown", false},
      {TransportFinding{Transport::encrypted, ResolvedTransport{DotMode::strict, std::nullopt}},
       "Transport: lookups fail", true},
      {TransportFinding{Transport::encrypted,
                        ResolvedTransport{DotMode::strict, AnswerTravel::encrypted}},
       "Transport: encrypted", false},
      {TransportFinding{Transport::plain, ResolvedTransport{DotMode::off, AnswerTravel::plain}},
       "Transport: plain text", true},
      {TransportFinding{Transport::plain, DohTransport{{}, {"192.0.2.53"}}},
       "Transport: plain text", true},
  };
  for (const auto& c : cases) {
    const std::string line = turnedLine({NoticeKind::interception, c.facts});
    SCOPED_TRACE(line);
    EXPECT_TRUE(line.starts_with(c.start));
    // What to do is a sentence of its own after the evidence; a good line has none.
    const std::size_t sentence = line.find(". ");
    EXPECT_EQ(sentence != std::string::npos && line.ends_with("."), c.advises);
    if (c.advises) {
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(line[sentence + 2])))
          << "a sentence after the evidence";
    }
  }
}

TEST(CheckText, CheckLinesFollowTheReportsOrderAndSayWhatOneRoundAloneFound) {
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
  const std::vector<std::string> starts = {
      "Configured Google Public DNS: intercepted \u2014 ",
      "1.1.1.1 (Cloudflare): no answer \u2014 ",
      "8.8.8.8 (Google Public DNS): intercepted \u2014 ",
      "Client subnet: sent \u2014 ",
      "DNSSEC: validated by systemd-resolved \u2014 ",
      "Transport: plain text \u2014 ",
  };
  const auto startsOf = [](const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const auto& line : lines) found.push_back(line.substr(0, line.find(" \u2014 ") + 5));
    return found;
  };
  EXPECT_EQ(startsOf(checkLines(report)), starts);
  auto unconfirmed = starts;
  unconfirmed[0] = "Configured Google Public DNS: intercepted (unconfirmed) \u2014 ";
  unconfirmed[2] = "8.8.8.8 (Google Public DNS): intercepted (unconfirmed) \u2014 ";
  EXPECT_EQ(startsOf(checkLines(report, {{Check::configured, ""}, {Check::direct, "8.8.8.8"}})),
            unconfirmed);
  EXPECT_EQ(startsOf(checkLines(report, {{Check::direct, "1.1.1.1"}})), starts)
      << "another server's round";
  report.system = SystemDnsFacts{};
  EXPECT_EQ(checkLines(report).back(),
            "DNSSEC: validated \u2014 your resolver" + refusedForged + withoutAd)
      << "no transport line when the system told nothing";
}

// A notice lists the lines without their sentences, then what to do about the gravest.
TEST(ChecksNotice, SaysWhatTurnedAndNamesAFewChecksAtMost) {
  const TurnedCheck forwarded{
      NoticeKind::clientSubnet,
      subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}}), std::nullopt)};
  const std::string forwardedLine =
      "Client subnet: sent \u2014 your resolver hands 203.0.113.0/24, the start of your address, "
      "to the name servers of every site you look up";
  const std::string keepSubnet =
      "To keep that to yourself, use a resolver that does not forward the client subnet.";
  const auto interception = [](const char* server) {
    return TurnedCheck{NoticeKind::interception,
                       direct(server, {addresses({"192.0.2.1"}), records({{"x"}}), {{other}}},
                              Verdict::intercepted)};
  };
  const auto interceptedLine = [](const std::string& server, const char* service) {
    return server + " (" + service + "): intercepted \u2014 answered by AS64500 EXAMPLE-NET, US " +
           "instead of " + service;
  };
  const std::string encryptedDns =
      "To reach the real server, use encrypted DNS (DNS over TLS or HTTPS), which nothing on the "
      "way can answer in its place.";
  const std::vector<DnsAnswer> forged(4, addresses({"192.0.2.81"}));
  const TurnedCheck unvalidated{NoticeKind::validationLost,
                                DnssecFinding{{forged, DnssecVerdict::notValidated}, false}};
  const std::string unvalidatedLine =
      "DNSSEC: not validated \u2014 a forged signature was accepted for dnssec-failed.org and "
      "fail01.dnssec.works";
  const std::string validate =
      "Turn validation on in systemd-resolved (DNSSEC=yes in resolved.conf), or use a resolver "
      "that validates DNSSEC.";
  const TurnedCheck plain{NoticeKind::encryptionLost,
                          TransportFinding{Transport::plain, SystemResolverTransport{}}};
  const std::string plainLine = "Transport: plain text \u2014 the system resolver does not encrypt";
  const std::string encrypt =
      "To encrypt your lookups, use a resolver on this computer that does, such as "
      "systemd-resolved with DNS over TLS.";
  struct Case {
    std::vector<TurnedCheck> turned;
    Notice notice;
  };
  const Case cases[] = {
      {{forwarded}, {"Your resolver forwards your subnet", forwardedLine + "\n" + keepSubnet}},
      {{unvalidated},
       {"Your DNS answers are no longer validated", unvalidatedLine + "\n" + validate}},
      {{plain}, {"Your DNS no longer travels encrypted", plainLine + "\n" + encrypt}},
      {{forwarded, plain, unvalidated},
       {"Your DNS answers are no longer validated",
        forwardedLine + "\n" + plainLine + "\n" + unvalidatedLine + "\n" + validate}},
      {{forwarded, interception("8.8.8.8")},
       {"Something on the network answers DNS",
        forwardedLine + "\n" + interceptedLine("8.8.8.8", "Google Public DNS") + "\n" +
            encryptedDns}},
      {{interception("8.8.8.8"), interception("1.1.1.1"), interception("9.9.9.9"),
        interception("8.8.4.4"), forwarded},
       {"Something on the network answers DNS",
        interceptedLine("8.8.8.8", "Google Public DNS") + "\n" +
            interceptedLine("1.1.1.1", "Cloudflare") + "\n" + interceptedLine("9.9.9.9", "Quad9") +
            "\nand 2 more\n" + encryptedDns}},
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
