/*
 * Tests the rules that turn a ResolvedReport and the configured resolvers into a transport finding
 * and a DNSSEC verdict. The reports are filled in by hand, so no bus or service takes part. The
 * tests begin with the manager's setting and the answer alone, go on to links with settings of
 * their own, and end with the configured list by itself. Most are tables whose rows are compared
 * with the whole expected result.
 */
#include "checks/system/resolved_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

using Answer = ResolvedReport::Answer;
using namespace resolvedFlag;

// The third member marks the server as reached through the service, which is what makes the report
// count in the resolvedFacts tests.
const std::vector<ConfiguredResolver> viaResolved = {{"192.0.2.1", "", true}};
// The finding when it is known that a local resolver is asked, but not how that one reaches its
// upstream.
const TransportFinding local{Transport::unknown, LocalResolverTransport{}};

// An empty travel stands for no answer, which is distinct from an answer that was produced
// locally.
TransportFinding resolved(Transport transport, DotMode mode, std::optional<AnswerTravel> travel) {
  return {transport, ResolvedTransport{mode, travel}};
}

struct ResolvedCase {
  const char* what;
  ResolvedReport report;
  TransportFinding want;
};

TEST(ResolvedFactsTest, SaysWhatTheAnswerShowsUnderTheSetting) {
  // Leaves serverLinks and links empty, so the manager's setting is the one that applies.
  const auto with = [](std::optional<std::string> manager, std::optional<Answer> answer) {
    ResolvedReport report;
    report.manager.dnsOverTls = std::move(manager);
    report.answer = answer;
    return report;
  };
  // An answer that travelled overrides what the setting promises: strict without the confidential
  // flag is still plain. A local answer says nothing about the upstream, so the setting decides:
  // confidential | synthetic under opportunistic gives unknown, confidential | fromZone under
  // strict gives encrypted. With no answer the setting decides in the same way. An unread setting,
  // or an unrecognised one such as "sometimes", leaves the mode unknown and the answer to decide.
  const std::vector<ResolvedCase> cases = {
      {"strict, confidential", with("yes", Answer{confidential, 0}),
       resolved(Transport::encrypted, DotMode::strict, AnswerTravel::encrypted)},
      {"strict, confidential and from the network",
       with("yes", Answer{confidential | fromNetwork, 0}),
       resolved(Transport::encrypted, DotMode::strict, AnswerTravel::encrypted)},
      {"strict, yet not confidential", with("yes", Answer{fromNetwork, 0}),
       resolved(Transport::plain, DotMode::strict, AnswerTravel::plain)},
      {"strict, answered from a local zone", with("yes", Answer{confidential | fromZone, 0}),
       resolved(Transport::encrypted, DotMode::strict, AnswerTravel::local)},
      {"strict, no answer", with("yes", std::nullopt),
       resolved(Transport::encrypted, DotMode::strict, std::nullopt)},
      {"opportunistic, not confidential", with("opportunistic", Answer{0, 0}),
       resolved(Transport::plain, DotMode::opportunistic, AnswerTravel::plain)},
      {"opportunistic, confidential", with("opportunistic", Answer{confidential, 0}),
       resolved(Transport::encrypted, DotMode::opportunistic, AnswerTravel::encrypted)},
      {"opportunistic, synthesized here",
       with("opportunistic", Answer{confidential | synthetic, 0}),
       resolved(Transport::unknown, DotMode::opportunistic, AnswerTravel::local)},
      {"opportunistic, no answer", with("opportunistic", std::nullopt),
       resolved(Transport::unknown, DotMode::opportunistic, std::nullopt)},
      {"off", with("no", Answer{fromNetwork, 0}),
       resolved(Transport::plain, DotMode::off, AnswerTravel::plain)},
      {"off, no answer", with("no", std::nullopt),
       resolved(Transport::plain, DotMode::off, std::nullopt)},
      {"off, from the trust anchor", with("no", Answer{confidential | fromTrustAnchor, 0}),
       resolved(Transport::plain, DotMode::off, AnswerTravel::local)},
      {"setting unreadable, confidential", with(std::nullopt, Answer{confidential, 0}),
       resolved(Transport::encrypted, DotMode::unknown, AnswerTravel::encrypted)},
      {"setting unreadable, plain", with(std::nullopt, Answer{0, 0}),
       resolved(Transport::plain, DotMode::unknown, AnswerTravel::plain)},
      {"a setting of a later version", with("sometimes", Answer{0, 0}),
       resolved(Transport::plain, DotMode::unknown, AnswerTravel::plain)},
      {"nothing told: the stub is a local resolver", with(std::nullopt, std::nullopt), local},
  };
  for (const ResolvedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolvedFacts(c.report, viaResolved).transport, c.want);
  }
}

// A link's own setting counts for an answer only where that link has servers of its own: the
// service tells the interface a reply came in on even for the global servers.
TEST(ResolvedFactsTest, TheServersThatMayHaveAnsweredDecide) {
  struct LinkCase {
    const char* what;
    std::string manager;
    // One interface index for each server, with 0 for a global one. The order is free and an index
    // may repeat.
    std::vector<int> serverLinks;
    std::optional<Answer> answer;
    // Settings by interface index. An empty setting follows the manager, while a missing entry
    // means the link could not be read.
    std::map<int, std::string> links;
    // What linksToAsk must return: link indexes in ascending order, without 0 and without repeats,
    // so {4, 3, 4} gives {3, 4}. When an answer came in on a link, that link alone is asked, and
    // only if it has servers.
    std::vector<int> asked;
    TransportFinding want;
  };
  // Where several settings may apply, the weakest counts. Without an answer, link 3 on "yes" and
  // link 4 on "opportunistic" give opportunistic. With global servers beside link 3, the manager's
  // "no" outweighs the link's "yes" and gives off.
  const std::vector<LinkCase> cases = {
      {"answering link strict, and only links have servers",
       "no",
       {3},
       Answer{confidential, 3},
       {{3, "yes"}},
       {3},
       resolved(Transport::encrypted, DotMode::strict, AnswerTravel::encrypted)},
      {"answering link strict beside global servers off: the weaker",
       "no",
       {0, 3},
       Answer{0, 3},
       {{3, "yes"}},
       {3},
       resolved(Transport::plain, DotMode::off, AnswerTravel::plain)},
      {"answering link follows the manager",
       "no",
       {3},
       Answer{0, 3},
       {{3, ""}},
       {3},
       resolved(Transport::plain, DotMode::off, AnswerTravel::plain)},
      {"global servers only, the reply on a link set strict",
       "no",
       {0},
       Answer{0, 3},
       {{3, "yes"}},
       {},
       resolved(Transport::plain, DotMode::off, AnswerTravel::plain)},
      {"global servers strict, the reply on a link set off",
       "yes",
       {0},
       Answer{confidential, 3},
       {{3, "no"}},
       {},
       resolved(Transport::encrypted, DotMode::strict, AnswerTravel::encrypted)},
      {"the reply on a link without servers, none read at all",
       "opportunistic",
       {},
       Answer{0, 3},
       {{3, "yes"}},
       {},
       resolved(Transport::plain, DotMode::opportunistic, AnswerTravel::plain)},
      {"answer on the global servers: the manager's setting",
       "no",
       {0, 3},
       Answer{0, 0},
       {},
       {},
       resolved(Transport::plain, DotMode::off, AnswerTravel::plain)},
      {"answering link unreadable: the answer alone",
       "no",
       {3},
       Answer{confidential, 3},
       {},
       {3},
       resolved(Transport::encrypted, DotMode::unknown, AnswerTravel::encrypted)},
      {"no answer: the global servers count with the manager's setting",
       "no",
       {3, 0},
       std::nullopt,
       {{3, "yes"}},
       {3},
       resolved(Transport::plain, DotMode::off, std::nullopt)},
      {"no answer: the weakest of the links with servers",
       "no",
       {4, 3, 4},
       std::nullopt,
       {{3, "yes"}, {4, "opportunistic"}},
       {3, 4},
       resolved(Transport::unknown, DotMode::opportunistic, std::nullopt)},
      {"no answer, every link strict",
       "no",
       {3, 4},
       std::nullopt,
       {{3, "yes"}, {4, "yes"}},
       {3, 4},
       resolved(Transport::encrypted, DotMode::strict, std::nullopt)},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResolvedReport report;
    report.manager.dnsOverTls = c.manager;
    report.serverLinks = c.serverLinks;
    report.answer = c.answer;
    // Checked before the links are filled in, because the choice must rest on the servers and the
    // answer alone.
    EXPECT_EQ(linksToAsk(report), c.asked);
    // An asked link that has no entry here stays out of the report, which is how the unreadable
    // case arises.
    for (const auto& [ifindex, setting] : c.links) report.links[ifindex].dnsOverTls = setting;
    EXPECT_EQ(resolvedFacts(report, viaResolved).transport, c.want);
  }
}

TEST(ResolvedFactsTest, StubValidatesByItsDnssecSetting) {
  struct StubCase {
    std::optional<std::string> dnssec;
    std::optional<bool> supported;
    std::optional<bool> want;
  };
  // "yes" and "no" decide by themselves, whatever the support flag says. "allow-downgrade" takes
  // the flag's value, and without a flag the result is unknown. An unread or unrecognised setting
  // is unknown even when support is reported.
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
    report.manager.dnssec = c.dnssec;
    report.manager.dnssecSupported = c.supported;
    EXPECT_EQ(resolvedFacts(report, viaResolved).stubValidates, c.want);
  }
}

// The link's DNSSEC setting counts by the same rule as its DNS over TLS setting; the manager
// validates here.
TEST(ResolvedFactsTest, StubValidatesForTheServersThatMayHaveAnswered) {
  struct LinkStubCase {
    const char* what;
    std::vector<int> serverLinks;
    std::optional<Answer> answer;
    std::map<int, ResolvedSettings> links;
    std::optional<bool> want;
  };
  // Follows the manager for DNS over TLS but turns DNSSEC off, so a false result can be traced to
  // this link.
  const ResolvedSettings off{"", "no", false};
  // One side that does not validate is enough for false: servers {0, 3} with link 3 off give false
  // although the manager validates. With servers {0} the same link is left out and the result is
  // true. If the one link that matters cannot be read, the result is unknown rather than the
  // manager's value.
  const std::vector<LinkStubCase> cases = {
      {"answering link with servers does not validate", {3}, Answer{0, 3}, {{3, off}}, false},
      {"answering link follows the manager", {3}, Answer{0, 3}, {{3, {"", "", true}}}, true},
      {"answering link downgraded",
       {3},
       Answer{0, 3},
       {{3, {"", "allow-downgrade", false}}},
       false},
      {"the reply on a link without servers: its setting does not count",
       {0},
       Answer{0, 3},
       {{3, off}},
       true},
      {"global servers beside the answering link: both must validate",
       {0, 3},
       Answer{0, 3},
       {{3, off}},
       false},
      {"answering link unreadable", {3}, Answer{0, 3}, {}, std::nullopt},
      {"no answer: a link with servers does not validate",
       {3, 4},
       std::nullopt,
       {{3, {"", "yes", true}}, {4, off}},
       false},
  };
  for (const LinkStubCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResolvedReport report;
    // Validation is on here, so leaving out a link's "no" by mistake would show up as true.
    report.manager = {"no", "yes", true};
    report.serverLinks = c.serverLinks;
    report.answer = c.answer;
    report.links = c.links;
    EXPECT_EQ(resolvedFacts(report, viaResolved).stubValidates, c.want);
  }
}

TEST(SystemResolverTransportTest, OnlyLocalResolversHideTheUpstream) {
  struct ConfiguredCase {
    std::vector<ConfiguredResolver> configured;
    bool throughResolved;
    TransportFinding want;
  };
  const TransportFinding plain{Transport::plain, SystemResolverTransport{}};
  const std::vector<ConfiguredCase> cases = {
      {{{"192.0.2.1"}}, false, plain},
      {{{"127.0.0.1"}}, false, local},
      {{{"127.1.2.3"}, {"::1"}}, false, local},
      {{{"::ffff:127.0.0.1"}}, false, local},
      {{{"127.0.0.1"}, {"192.0.2.1"}}, false, plain},
      {{{"fe80::1", "eth0"}}, false, plain},
      {{{"::1", "lo"}}, false, local},
      {{{"128.0.0.1"}}, false, plain},
      {{{"127.0.0.53"}}, true, local},
      {{{"127.0.0.54"}}, true, local},
      {{{"127.0.0.55"}}, false, local},
      {{{"192.0.2.1", "", true}, {"2001:db8::1", "", true}}, true, local},
      {{{"fe80::1", "eth0", true}}, true, local},
      {{}, false, {}},
  };
  for (const ConfiguredCase& c : cases) {
    // The empty list has no first address to use as a label.
    SCOPED_TRACE(c.configured.empty() ? "" : c.configured[0].address);
    // Both functions see the same list, since a list that goes through the service must also come
    // out as local, even when its addresses are remote.
    EXPECT_EQ(throughResolved(c.configured), c.throughResolved);
    EXPECT_EQ(systemResolverTransport(c.configured), c.want);
  }
}

}  // namespace
}  // namespace dnslens
