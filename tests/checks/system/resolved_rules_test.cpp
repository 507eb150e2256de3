#include "checks/system/resolved_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

using Answer = ResolvedReport::Answer;
using namespace resolvedFlag;

const std::vector<std::string> viaResolved = {"192.0.2.1 (via systemd-resolved)"};
constexpr const char* localText = "sent to a local resolver; its upstream transport is unknown";

struct ResolvedCase {
  const char* what;
  ResolvedReport report;
  TransportFinding want;
};

TEST(ResolvedFactsTest, SaysWhatTheAnswerShowsUnderTheSetting) {
  const auto with = [](std::optional<std::string> manager, std::optional<Answer> answer) {
    ResolvedReport report;
    report.dnsOverTls = std::move(manager);
    report.answer = answer;
    return report;
  };
  const std::vector<ResolvedCase> cases = {
      {"strict, confidential",
       with("yes", Answer{confidential, 0}),
       {Transport::encrypted, "DNS over TLS (strict), this answer travelled encrypted"}},
      {"strict, confidential and from the network",
       with("yes", Answer{confidential | fromNetwork, 0}),
       {Transport::encrypted, "DNS over TLS (strict), this answer travelled encrypted"}},
      {"strict, yet not confidential",
       with("yes", Answer{fromNetwork, 0}),
       {Transport::plain, "DNS over TLS (strict), this answer travelled in plain text"}},
      {"strict, answered from a local zone",
       with("yes", Answer{confidential | fromZone, 0}),
       {Transport::encrypted, "DNS over TLS (strict), this answer never left the machine"}},
      {"strict, no answer",
       with("yes", std::nullopt),
       {Transport::encrypted, "DNS over TLS (strict), no answer to observe"}},
      {"opportunistic, not confidential",
       with("opportunistic", Answer{0, 0}),
       {Transport::plain, "DNS over TLS (opportunistic), this answer travelled in plain text"}},
      {"opportunistic, confidential",
       with("opportunistic", Answer{confidential, 0}),
       {Transport::encrypted, "DNS over TLS (opportunistic), this answer travelled encrypted"}},
      {"opportunistic, synthesized here",
       with("opportunistic", Answer{confidential | synthetic, 0}),
       {Transport::unknown, "DNS over TLS (opportunistic), this answer never left the machine"}},
      {"opportunistic, no answer",
       with("opportunistic", std::nullopt),
       {Transport::unknown, "DNS over TLS (opportunistic), no answer to observe"}},
      {"off", with("no", Answer{fromNetwork, 0}), {Transport::plain, "plain text"}},
      {"off, no answer", with("no", std::nullopt), {Transport::plain, "plain text"}},
      {"off, from the trust anchor",
       with("no", Answer{confidential | fromTrustAnchor, 0}),
       {Transport::plain, "plain text (this answer never left the machine)"}},
      {"setting unreadable, confidential",
       with(std::nullopt, Answer{confidential, 0}),
       {Transport::encrypted, "this answer travelled encrypted"}},
      {"setting unreadable, plain",
       with(std::nullopt, Answer{0, 0}),
       {Transport::plain, "plain text"}},
      {"a setting of a later version",
       with("sometimes", Answer{0, 0}),
       {Transport::plain, "plain text"}},
      {"nothing told: the stub is a local resolver",
       with(std::nullopt, std::nullopt),
       {Transport::unknown, localText}},
  };
  for (const ResolvedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolvedFacts(c.report, viaResolved).transport, c.want);
  }
}

// A link's own setting overrides the manager's; an empty one follows it.
TEST(ResolvedFactsTest, TheLinkThatAnsweredDecides) {
  struct LinkCase {
    const char* what;
    std::vector<int> serverLinks;
    std::optional<Answer> answer;
    std::map<int, std::string> links;
    std::vector<int> asked;
    std::string want;
  };
  const std::vector<LinkCase> cases = {
      {"answering link strict over a manager off",
       {0, 3},
       Answer{confidential, 3},
       {{3, "yes"}},
       {3},
       "DNS over TLS (strict), this answer travelled encrypted"},
      {"answering link follows the manager", {3}, Answer{0, 3}, {{3, ""}}, {3}, "plain text"},
      {"answer on the global servers: the manager's setting",
       {0, 3},
       Answer{0, 0},
       {},
       {},
       "plain text"},
      {"answering link unreadable: the answer alone",
       {3},
       Answer{confidential, 3},
       {},
       {3},
       "this answer travelled encrypted"},
      {"no answer: the global servers count with the manager's setting",
       {3, 0},
       std::nullopt,
       {{3, "yes"}},
       {3},
       "plain text"},
      {"no answer: the weakest of the links with servers",
       {4, 3, 4},
       std::nullopt,
       {{3, "yes"}, {4, "opportunistic"}},
       {3, 4},
       "DNS over TLS (opportunistic), no answer to observe"},
      {"no answer, every link strict",
       {3, 4},
       std::nullopt,
       {{3, "yes"}, {4, "yes"}},
       {3, 4},
       "DNS over TLS (strict), no answer to observe"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResolvedReport report;
    report.dnsOverTls = "no";
    report.serverLinks = c.serverLinks;
    report.answer = c.answer;
    EXPECT_EQ(linksToAsk(report), c.asked);
    report.linkDnsOverTls = c.links;
    EXPECT_EQ(resolvedFacts(report, viaResolved).transport.text, c.want);
  }
}

TEST(ResolvedFactsTest, StubValidatesByItsDnssecSetting) {
  struct StubCase {
    std::optional<std::string> dnssec;
    std::optional<bool> supported;
    std::optional<bool> want;
  };
  const std::vector<StubCase> cases = {
      {"yes", false, true},
      {"yes", std::nullopt, true},
      {"allow-downgrade", true, true},
      {"allow-downgrade", false, false},
      {"allow-downgrade", std::nullopt, std::nullopt},
      {"no", true, false},
      {std::nullopt, true, std::nullopt},
      {"later", true, std::nullopt},
  };
  for (const StubCase& c : cases) {
    SCOPED_TRACE(c.dnssec.value_or("<unread>"));
    ResolvedReport report;
    report.dnssec = c.dnssec;
    report.dnssecSupported = c.supported;
    EXPECT_EQ(resolvedFacts(report, viaResolved).stubValidates, c.want);
  }
}

TEST(SystemResolverTransportTest, OnlyLocalResolversHideTheUpstream) {
  struct ConfiguredCase {
    std::vector<std::string> configured;
    bool throughResolved;
    TransportFinding want;
  };
  const TransportFinding plain{Transport::plain,
                               "plain text (the system resolver does not encrypt)"};
  const TransportFinding local{Transport::unknown, localText};
  const std::vector<ConfiguredCase> cases = {
      {{"192.0.2.1"}, false, plain},
      {{"127.0.0.1"}, false, local},
      {{"127.1.2.3", "::1"}, false, local},
      {{"::ffff:127.0.0.1"}, false, local},
      {{"127.0.0.1", "192.0.2.1"}, false, plain},
      {{"fe80::1%eth0"}, false, plain},
      {{"::1%lo"}, false, local},
      {{"128.0.0.1"}, false, plain},
      {{"127.0.0.53"}, true, local},
      {{"127.0.0.54"}, true, local},
      {{"192.0.2.1 (via systemd-resolved)", "2001:db8::1 (via systemd-resolved)"}, true, local},
      {{"fe80::1%eth0 (via systemd-resolved)"}, true, local},
      {{}, false, {}},
  };
  for (const ConfiguredCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.configured));
    EXPECT_EQ(throughResolved(c.configured), c.throughResolved);
    EXPECT_EQ(systemResolverTransport(c.configured), c.want);
  }
}

}  // namespace
}  // namespace dnslens
