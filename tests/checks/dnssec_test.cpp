/*
 * Feeds fixed answers to the DNSSEC check and to the filter that spots addresses given for every
 * name. Both match answers to dnssecTestNames by position: two wrongly signed names, the control,
 * and a name that cannot exist. The first test ties the questions to that table, and the others
 * lay out answers in the same order. Lists that are too short belong to the cases as well and must
 * yield no finding.
 */
#include "checks/dnssec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "probe/resolver.h"
#include "support/dns_answers.h"

namespace dnslens {
namespace {

const DnsAnswer servfail = failed(DnsFailure::serverFailure);
const DnsAnswer timedOut = failed(DnsFailure::timeout);
const DnsAnswer noSuchName = failed(DnsFailure::noSuchName, true);
// The flag sets AD, the resolver's own claim to have validated. One case below uses the same
// address without it and still expects validated, so the verdict does not rest on that claim.
const DnsAnswer control = resolvedTo("192.0.2.80", true);

TEST(DnssecCheck, AsksEachTestNameForAddressesWithTheDoBit) {
  const auto questions = dnssecQuestions();
  // Asserted rather than expected because the loop indexes both lists by the same number.
  ASSERT_EQ(questions.size(), dnssecTestNames.size());
  for (std::size_t i = 0; i < questions.size(); ++i) {
    EXPECT_EQ(questions[i].name, dnssecTestNames[i].name);
    EXPECT_EQ(questions[i].type, DnsType::a);
    EXPECT_TRUE(questions[i].dnssecOk);
  }
}

// Answers in the table's order: dnssec-failed.org, fail01.dnssec.works (both signed wrongly),
// dnssec.works (the control), dnssec-check.invalid (cannot exist). Never "validated" unless
// the control resolved, and never a verdict on a resolver that answers every name.
TEST(DnssecCheck, Verdicts) {
  struct Case {
    const char* what;
    std::vector<DnsAnswer> answers;
    DnssecVerdict verdict;
  };
  // Validated takes SERVFAIL for both broken names and a control that resolved. One broken name
  // that resolves beside a good control is enough for notValidated. A timeout, REFUSED or NXDOMAIN
  // for a broken name proves nothing either way and gives cantTell.
  const Case cases[] = {
      {"a validating resolver",
       {servfail, servfail, control, noSuchName},
       DnssecVerdict::validated},
      {"validated, the control without AD, the nonexistent name timing out",
       {servfail, servfail, resolvedTo("192.0.2.80"), timedOut},
       DnssecVerdict::validated},
      {"one forged signature accepted",
       {servfail, resolvedTo("192.0.2.81"), control, noSuchName},
       DnssecVerdict::notValidated},
      {"every forged signature accepted",
       {resolvedTo("192.0.2.82"), resolvedTo("192.0.2.81"), resolvedTo("192.0.2.80"), noSuchName},
       DnssecVerdict::notValidated},
      {"a captive portal answering everything",
       {resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"),
        resolvedTo("10.0.0.1")},
       DnssecVerdict::cantTell},
      {"the control failing, the broken names refused",
       {servfail, servfail, servfail, noSuchName},
       DnssecVerdict::cantTell},
      {"the control gone, a broken name resolving",
       {resolvedTo("192.0.2.82"), servfail, noSuchName, noSuchName},
       DnssecVerdict::cantTell},
      {"every name silent", {timedOut, timedOut, timedOut, timedOut}, DnssecVerdict::cantTell},
      {"a broken name timing out",
       {servfail, timedOut, control, noSuchName},
       DnssecVerdict::cantTell},
      {"a broken zone gone stale",
       {noSuchName, failed(DnsFailure::refused), control, noSuchName},
       DnssecVerdict::cantTell},
      {"answers missing", {servfail, servfail}, DnssecVerdict::cantTell},
  };
  for (const auto& c : cases) EXPECT_EQ(dnssecCheck(c.answers).verdict, c.verdict) << c.what;
}

// What a name that cannot exist resolves to is no resolver's egress; an address it did not
// resolve to is, even when it resolved to something.
TEST(DnssecCheck, TheAnswerToEveryNameAmongTheProbesAddresses) {
  const DnsAnswer portal = resolvedTo("192.0.2.200");
  struct Case {
    const char* what;
    std::vector<std::string> egress;
    std::vector<DnsAnswer> answers;
    std::vector<std::string> everyName;
  };
  const Case cases[] = {
      {"a portal", {"192.0.2.200"}, {portal, portal, portal, portal}, {"192.0.2.200"}},
      {"beside an address of its own",
       {"203.0.113.9", "192.0.2.200"},
       {servfail, servfail, control, portal},
       {"192.0.2.200"}},
      {"a resolver that makes up answers elsewhere",
       {"203.0.113.9"},
       {servfail, servfail, control, portal},
       {}},
      {"the control is no such answer",
       {"192.0.2.80"},
       {servfail, servfail, control, noSuchName},
       {}},
      {"answers missing", {"192.0.2.200"}, {portal, portal}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answeringEveryName(c.egress, c.answers), c.everyName) << c.what;
}

}  // namespace
}  // namespace dnslens
