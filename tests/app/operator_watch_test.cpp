#include "app/operator_watch.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "app/report_text.h"

namespace dnslens {
namespace {

const asOperator exampleNet{64500, "EXAMPLE-NET, US"};
const asOperator otherNet{64501, "OTHER-NET, NL"};

// The networks of each address; an address it lacks fails to look up.
struct Networks {
  std::map<std::string, std::vector<asOperator>> of;
  std::vector<std::string> asked;
};

TEST(OperatorWatch, TellsOnlyWhenTheSetOfKnownNetworksChanges) {
  struct Step {
    std::vector<std::string> addresses;
    std::vector<std::string> noticeBodies;  // what `changed` reported after this step
  };
  Networks net{{{"192.0.2.1", {exampleNet}},
                {"192.0.2.2", {exampleNet}},
                {"198.51.100.7", {otherNet}},
                {"198.51.100.8", {otherNet, exampleNet}}},
               {}};
  std::vector<std::string> bodies;
  int learned = 0;
  OperatorWatch watch(
      [&](const std::string& address) -> std::optional<std::vector<asOperator>> {
        net.asked.push_back(address);
        const auto found = net.of.find(address);
        if (found == net.of.end()) return std::nullopt;
        return found->second;
      },
      [&] { ++learned; },
      [&](const networkChange& change) { bodies.push_back(changeNoticeBody(change)); });

  const std::vector<Step> steps = {
      {{"192.0.2.1"}, {}},    // the first probe: nothing to compare with
      {{"192.0.2.2"}, {}},    // another address, same network
      {{"203.0.113.9"}, {}},  // operator unknown: no comparison
      {{"198.51.100.7"},      // compared with the last fully known probe
       {"Now: AS64501 OTHER-NET, NL at 198.51.100.7\nBefore: AS64500 EXAMPLE-NET, US"}},
      {{"198.51.100.7", "203.0.113.9"}, {}},  // one unknown: no comparison
      {{"198.51.100.7"}, {}},                 // the same network as before
      {{"192.0.2.1", "198.51.100.8"},         // the union of every address's networks
       {"Now: AS64500 EXAMPLE-NET, US; AS64501 OTHER-NET, NL at 192.0.2.1, 198.51.100.8\n"
        "Before: AS64501 OTHER-NET, NL"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    bodies.clear();
    watch.settle(steps[i].addresses);
    EXPECT_EQ(bodies, steps[i].noticeBodies) << "step " << i;
  }
  EXPECT_EQ(learned, 6) << "every step but the one that knew its address already";
  EXPECT_EQ(net.asked, (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "203.0.113.9",
                                                 "198.51.100.7", "203.0.113.9", "198.51.100.8"}))
      << "known addresses are not asked again, failed ones are";
}

TEST(OperatorWatch, SubmittedAddressesAreLookedUpOnItsOwnThread) {
  std::promise<std::thread::id> lookedUpOn;
  OperatorWatch watch(
      [&](const std::string&) -> std::optional<std::vector<asOperator>> {
        lookedUpOn.set_value(std::this_thread::get_id());
        return std::vector<asOperator>{exampleNet};
      },
      [] {}, [](const networkChange&) {});
  watch.submit({"192.0.2.1"});
  auto got = lookedUpOn.get_future();
  ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(got.get(), std::this_thread::get_id());
}

TEST(ReportText, OperatorLinesFollowTheLookup) {
  using State = OperatorCache::State;
  EXPECT_EQ(operatorLine("192.0.2.1", std::nullopt), "192.0.2.1  looking up…");
  EXPECT_EQ(operatorLine("192.0.2.1", OperatorCache::Entry{State::pending, {}}),
            "192.0.2.1  looking up…");
  EXPECT_EQ(operatorLine("192.0.2.1", OperatorCache::Entry{State::failed, {}}),
            "192.0.2.1  operator unknown");
  EXPECT_EQ(operatorLine("192.0.2.1", OperatorCache::Entry{State::known, {exampleNet}}),
            "192.0.2.1  AS64500 EXAMPLE-NET, US");
}

TEST(ReportText, TheReportHoldsEverySectionThatHasText) {
  const std::string report = windowReport({"192.0.2.1",
                                           {"192.0.2.1  AS64500 EXAMPLE-NET, US"},
                                           "192.0.2.1  →  ns1.example",
                                           "127.0.0.53\n10.0.0.1",
                                           "OK · fine",
                                           "Last updated: never",
                                           {"10:00:00   192.0.2.1"}});
  EXPECT_EQ(report,
            "Effective upstream resolver, as whoami.akamai.net sees it: 192.0.2.1\n"
            "Operators:\n  192.0.2.1  AS64500 EXAMPLE-NET, US\n"
            "Reverse DNS:\n  192.0.2.1  →  ns1.example\n"
            "System-configured resolver(s):\n  127.0.0.53\n  10.0.0.1\n"
            "OK · fine\nLast updated: never\n"
            "Change history:\n  10:00:00   192.0.2.1\n");
  EXPECT_EQ(windowReport({"lookup failed",
                          {},
                          "",
                          "(not available on this OS)",
                          "Error: x",
                          "Last updated: never",
                          {}}),
            "Effective upstream resolver, as whoami.akamai.net sees it: lookup failed\n"
            "System-configured resolver(s):\n  (not available on this OS)\n"
            "Error: x\nLast updated: never\n");
}

}  // namespace
}  // namespace dnslens
