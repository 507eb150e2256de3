#include "checks/dnssec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/check_text.h"
#include "probe/resolver.h"
#include "support/dns_answers.h"

namespace dnslens {
namespace {

DnsAnswer resolvedTo(std::string address, bool authenticated = false) {
  DnsAnswer answer;
  answer.addresses = {std::move(address)};
  answer.definite = true;
  answer.authenticated = authenticated;
  return answer;
}

const DnsAnswer servfail = [] {
  DnsAnswer answer = failed(DnsFailure::serverFailure);
  answer.serverFailure = true;
  return answer;
}();
const DnsAnswer timedOut = failed(DnsFailure::timeout);
const DnsAnswer noSuchName = failed(DnsFailure::noSuchName, true);
const DnsAnswer control = resolvedTo("192.0.2.80", true);

TEST(DnssecCheck, AsksEachTestNameForAddressesWithTheDoBit) {
  const auto questions = dnssecQuestions();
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
    std::optional<bool> stubValidates;
    DnssecVerdict verdict;
    std::string line;
  };
  const Case cases[] = {
      {"a validating upstream",
       {servfail, servfail, control, noSuchName},
       false,
       DnssecVerdict::validated,
       "DNSSEC: validated by the upstream resolver"},
      {"a validating stub",
       {servfail, servfail, control, noSuchName},
       true,
       DnssecVerdict::validated,
       "DNSSEC: validated by systemd-resolved"},
      {"validated, where unknown, the control without AD",
       {servfail, servfail, resolvedTo("192.0.2.80"), timedOut},
       std::nullopt,
       DnssecVerdict::validated,
       "DNSSEC: validated; answers arrive without the AD flag"},
      {"one forged signature accepted",
       {servfail, resolvedTo("192.0.2.81"), control, noSuchName},
       false,
       DnssecVerdict::notValidated,
       "DNSSEC: not validated \u2014 a forged signature was accepted for fail01.dnssec.works"},
      {"every forged signature accepted",
       {resolvedTo("192.0.2.82"), resolvedTo("192.0.2.81"), resolvedTo("192.0.2.80"), noSuchName},
       std::nullopt,
       DnssecVerdict::notValidated,
       "DNSSEC: not validated \u2014 a forged signature was accepted for dnssec-failed.org and "
       "fail01.dnssec.works"},
      {"a captive portal answering everything",
       {resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"), resolvedTo("10.0.0.1"),
        resolvedTo("10.0.0.1")},
       std::nullopt,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell (the resolver answers even a name that cannot exist, as a captive "
       "portal does)"},
      {"the control failing, the broken names refused",
       {servfail, servfail, servfail, noSuchName},
       false,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell (the correctly signed dnssec.works did not resolve: server failure)"},
      {"the control gone, a broken name resolving",
       {resolvedTo("192.0.2.82"), servfail, noSuchName, noSuchName},
       false,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell (the correctly signed dnssec.works did not resolve: no such host)"},
      {"every name silent",
       {timedOut, timedOut, timedOut, timedOut},
       std::nullopt,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell (the correctly signed dnssec.works did not resolve: i/o timeout)"},
      {"a broken name timing out",
       {servfail, timedOut, control, noSuchName},
       false,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell (fail01.dnssec.works: i/o timeout)"},
      {"a broken zone gone stale",
       {noSuchName, failed(DnsFailure::refused), control, noSuchName},
       false,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell (dnssec-failed.org: no such host; fail01.dnssec.works: query "
       "refused)"},
      {"answers missing",
       {servfail, servfail},
       false,
       DnssecVerdict::cantTell,
       "DNSSEC: can't tell"},
  };
  for (const auto& c : cases) {
    const DnssecResult result = dnssecCheck(c.answers);
    EXPECT_EQ(result.verdict, c.verdict) << c.what;
    EXPECT_EQ(dnssecLine(result, c.stubValidates), c.line) << c.what;
  }
}

}  // namespace
}  // namespace dnslens
