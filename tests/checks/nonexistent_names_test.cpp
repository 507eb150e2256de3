/*
 * Checks how answers for names that do not exist become one verdict, and that the random labels
 * for such names are well formed and do not repeat. A case sets out the system's answers for the
 * .com and .net names, then the one for the reserved name, then those of public services asked
 * directly, which may be left out. The label test needs many draws, as it looks at their spread as
 * well as their shape.
 */
#include "checks/nonexistent_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/dns_answers.h"

namespace dnslens {
namespace {

// NXDOMAIN and an empty NOERROR both count as honest; the three failures below tell nothing.
const DnsAnswer nxdomain = failed(DnsFailure::noSuchName, true);
const DnsAnswer noData = failed(DnsFailure::noRecords, true);
const DnsAnswer servfail = failed(DnsFailure::serverFailure);
const DnsAnswer refused = failed(DnsFailure::refused);
const DnsAnswer timeout = failed(DnsFailure::timeout);

TEST(NonexistentNames, TheVerdictOverEachKindOfAnswer) {
  struct Case {
    const char* what;
    NonexistentAnswers answers;
    NonexistentVerdict verdict;
  };
  const auto page = addresses({"198.51.100.7"});
  const std::vector<DirectNonexistent> honestDirect = {{"8.8.8.8", nxdomain},
                                                       {"1.1.1.1", nxdomain}};
  // Where several findings apply, everyName outranks inPath, and inPath outranks rewritten. One
  // address for either system name is enough for rewritten, even beside a failure. Honest needs an
  // honest answer for both: {nxdomain, servfail} is unknown. The reserved name does not raise an
  // alarm by itself.
  const Case cases[] = {
      {"both NXDOMAIN", {{nxdomain, nxdomain}, nxdomain, honestDirect}, NonexistentVerdict::honest},
      {"NOERROR without addresses", {{noData, noData}, nxdomain}, NonexistentVerdict::honest},
      {"one of each", {{nxdomain, noData}, servfail}, NonexistentVerdict::honest},
      {"only the .com name rewritten", {{page, nxdomain}, nxdomain}, NonexistentVerdict::rewritten},
      {"only the .net name rewritten", {{nxdomain, page}, nxdomain}, NonexistentVerdict::rewritten},
      {"0.0.0.0 counts",
       {{addresses({"0.0.0.0"}), nxdomain}, nxdomain},
       NonexistentVerdict::rewritten},
      {"rewritten beside a failure", {{servfail, page}, timeout}, NonexistentVerdict::rewritten},
      {"every name, even reserved", {{page, page}, page}, NonexistentVerdict::everyName},
      {"the reserved name alone is no portal",
       {{nxdomain, nxdomain}, page},
       NonexistentVerdict::honest},
      {"Google gave an address",
       {{nxdomain, nxdomain}, nxdomain, {{"8.8.8.8", page}}},
       NonexistentVerdict::inPath},
      {"in the path though the system failed",
       {{servfail, servfail}, servfail, {{"8.8.8.8", nxdomain}, {"1.1.1.1", page}}},
       NonexistentVerdict::inPath},
      {"in the path and rewritten: the path tells more",
       {{page, nxdomain}, nxdomain, {{"8.8.8.8", page}}},
       NonexistentVerdict::inPath},
      {"a portal answers the direct name too",
       {{page, page}, page, {{"8.8.8.8", page}}},
       NonexistentVerdict::everyName},
      {"SERVFAIL", {{servfail, servfail}, servfail}, NonexistentVerdict::unknown},
      {"timeouts",
       {{timeout, timeout}, timeout, {{"8.8.8.8", timeout}}},
       NonexistentVerdict::unknown},
      {"REFUSED", {{refused, refused}, refused}, NonexistentVerdict::unknown},
      {"one honest, one failed",
       {{nxdomain, servfail}, nxdomain, honestDirect},
       NonexistentVerdict::unknown},
      {"no answers at all", {{}, nxdomain}, NonexistentVerdict::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(nonexistentVerdict(c.answers), c.verdict) << c.what;
}

TEST(NonexistentNames, LabelsAreSixteenLettersFreshEachTime) {
  std::set<std::string> seen;
  for (int round = 0; round < 100; ++round) {
    const std::string label = randomLabel();
    EXPECT_EQ(label.size(), randomLabelLength);
    EXPECT_TRUE(std::all_of(label.begin(), label.end(), [](char c) {
      return c >= 'a' && c <= 'z';
    })) << label;
    seen.insert(label);
  }
  EXPECT_EQ(seen.size(), 100u) << "one label repeated: 26^16 makes that all but impossible";
  std::set<char> letters;
  for (const auto& label : seen) letters.insert(label.begin(), label.end());
  // The chance that 1600 even draws miss some letter is below 1 in 10^25, so a failure here points
  // to a generator that leaves letters out.
  EXPECT_EQ(letters.size(), 26u) << "every letter drawn in 1600";
}

}  // namespace
}  // namespace dnslens
