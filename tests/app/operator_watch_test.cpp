#include "app/operator_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/report_text.h"

namespace dnslens {
namespace {

const AsOperator exampleNet{64500, "EXAMPLE-NET, US"};
const AsOperator otherNet{64501, "OTHER-NET, NL"};

// The networks of each address; an address missing fails to look up.
const std::map<std::string, std::vector<AsOperator>> networksOf = {
    {"192.0.2.1", {exampleNet}},
    {"192.0.2.2", {exampleNet}},
    {"198.51.100.7", {otherNet}},
    {"198.51.100.8", {otherNet, exampleNet}}};

std::optional<std::vector<AsOperator>> lookUp(const std::string& address) {
  const auto found = networksOf.find(address);
  if (found == networksOf.end()) return std::nullopt;
  return found->second;
}

TEST(OperatorTracker, TellsOnlyWhenTheSetOfKnownNetworksChanges) {
  struct Step {
    std::vector<std::string> addresses;
    std::vector<std::string> claimed;       // to look up for this probe
    std::vector<std::string> noticeBodies;  // the change after this probe, if any
  };
  const std::vector<Step> steps = {
      {{"192.0.2.1"}, {"192.0.2.1"}, {}},      // the first probe: nothing to compare with
      {{"192.0.2.2"}, {"192.0.2.2"}, {}},      // another address, same network
      {{"203.0.113.9"}, {"203.0.113.9"}, {}},  // operator unknown: no comparison
      {{"198.51.100.7"},                       // compared with the last fully known probe
       {"198.51.100.7"},
       {"Now: AS64501 OTHER-NET, NL at 198.51.100.7\nBefore: AS64500 EXAMPLE-NET, US"}},
      {{"198.51.100.7", "203.0.113.9"}, {"203.0.113.9"}, {}},  // failed: asked again; unknown
      {{"198.51.100.7"}, {}, {}},                              // known: not asked; same network
      {{"192.0.2.1", "198.51.100.8"},  // the union of every address's networks
       {"198.51.100.8"},
       {"Now: AS64500 EXAMPLE-NET, US; AS64501 OTHER-NET, NL at 192.0.2.1, 198.51.100.8\n"
        "Before: AS64501 OTHER-NET, NL"}},
      {{"198.51.100.8", "198.51.100.8"}, {}, {}},  // the same networks, from one address
  };
  OperatorTracker tracker;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const auto claimed = tracker.claim(steps[i].addresses);
    EXPECT_EQ(claimed, steps[i].claimed);
    for (const auto& address : claimed) tracker.record(address, lookUp(address));
    std::vector<std::string> bodies;
    if (const auto change = tracker.changeAfter(steps[i].addresses))
      bodies.push_back(changeNoticeBody(*change));
    EXPECT_EQ(bodies, steps[i].noticeBodies);
  }
}

// An address claimed by a batch whose lookup has not answered yet is neither claimed again
// nor counted as known.
TEST(OperatorTracker, AnAddressBeingLookedUpIsNeitherAskedAgainNorCompared) {
  OperatorTracker tracker;
  tracker.claim({"192.0.2.1"});
  tracker.record("192.0.2.1", lookUp("192.0.2.1"));
  EXPECT_FALSE(tracker.changeAfter({"192.0.2.1"}));
  EXPECT_EQ(tracker.claim({"198.51.100.7"}), std::vector<std::string>{"198.51.100.7"});
  EXPECT_EQ(tracker.claim({"198.51.100.7"}), std::vector<std::string>{});
  EXPECT_EQ(tracker.find("198.51.100.7")->state, OperatorCache::State::pending);
  EXPECT_FALSE(tracker.changeAfter({"198.51.100.7"})) << "not known yet";
  tracker.record("198.51.100.7", lookUp("198.51.100.7"));
  EXPECT_TRUE(tracker.changeAfter({"198.51.100.7"})) << "compared with the last known probe";
}

TEST(OperatorWatch, SubmittedAddressesAreLookedUpOnItsOwnThread) {
  std::promise<std::thread::id> lookedUpOn;
  OperatorWatch watch(
      [&](const std::string&) -> std::optional<std::vector<AsOperator>> {
        lookedUpOn.set_value(std::this_thread::get_id());
        return std::vector<AsOperator>{exampleNet};
      },
      [] {}, [](const NetworkChange&) {});
  watch.submit({"192.0.2.1"});
  auto got = lookedUpOn.get_future();
  ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(got.get(), std::this_thread::get_id());
}

// The checks ask the watch: what it knows and has not expired is not looked up again; an
// answer the DNS says not to keep is.
TEST(OperatorWatch, NetworksOfLooksUpOnlyWhatIsUnknownOrExpired) {
  for (const auto& [ttl, lookups] : std::vector<std::pair<std::chrono::seconds, int>>{
           {std::chrono::seconds(0), 2}, {std::chrono::seconds(600), 1}}) {
    int looked = 0;
    OperatorWatch watch(
        [&, ttl = ttl](const std::string&) -> std::optional<KnownOperators> {
          ++looked;
          return KnownOperators({exampleNet}, ttl);
        },
        [] {}, [](const NetworkChange&) {});
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_EQ(watch.networksOf("192.0.2.1"), std::vector<AsOperator>{exampleNet});
    EXPECT_EQ(looked, lookups) << ttl.count();
  }
}

// While a batch looks up, newer ones wait and only the newest runs: it looks up the addresses
// of the batches it replaced as well, learns, then tells of the change from the last batch
// whose operators were all known.
TEST(OperatorWatch, ANewerBatchReplacesOneNotStartedYetAndLooksUpItsAddresses) {
  kit::Mutex mu;
  std::vector<std::string> asked;
  std::promise<void> firstAsked, letFirstAnswer, told;
  int learned = 0;  // the watch's thread only, read after it has told
  std::vector<std::string> bodies;
  OperatorWatch watch(
      [&](const std::string& address) {
        {
          kit::MutexLock lock(mu);
          asked.push_back(address);
        }
        if (address == "192.0.2.1") {
          firstAsked.set_value();
          letFirstAnswer.get_future().wait();
        }
        return lookUp(address);
      },
      [&] { ++learned; },
      [&](const NetworkChange& change) {
        bodies.push_back(changeNoticeBody(change));
        told.set_value();
      });
  watch.submit({"192.0.2.1"});
  firstAsked.get_future().wait();
  watch.submit({"192.0.2.2"});
  watch.submit({"198.51.100.7"});
  letFirstAnswer.set_value();
  told.get_future().wait();
  EXPECT_EQ(learned, 2);
  EXPECT_EQ(bodies, std::vector<std::string>{"Now: AS64501 OTHER-NET, NL at 198.51.100.7\n"
                                             "Before: AS64500 EXAMPLE-NET, US"});
  EXPECT_EQ(watch.find("192.0.2.2")->state, OperatorCache::State::known)
      << "the replaced batch's address";
  kit::MutexLock lock(mu);
  EXPECT_EQ(asked, (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "198.51.100.7"}));
}

// 300 addresses in as many networks make a notice of a few lines, not of pages.
TEST(ChangeNoticeBody, NamesAFewNetworksAndAddressesAndCountsTheRest) {
  const auto change = [](int count) {
    NetworkChange c{{}, {}, {otherNet}};
    for (int i = 0; i < count; ++i) {
      c.addresses.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
      c.now.push_back({static_cast<std::uint32_t>(65000 + i), "NET-" + std::to_string(i) + ", US"});
    }
    return c;
  };
  const std::string before = "\nBefore: AS64501 OTHER-NET, NL";
  const std::string three = "AS65000 NET-0, US; AS65001 NET-1, US; AS65002 NET-2, US";
  const std::string threeAddresses = "10.0.0.0, 10.0.0.1, 10.0.0.2";
  struct Case {
    int count;
    std::string body;
  };
  const Case cases[] = {
      {1, "Now: AS65000 NET-0, US at 10.0.0.0" + before},
      {3, "Now: " + three + " at " + threeAddresses + before},
      {4, "Now: " + three + " and 1 more at " + threeAddresses + " and 1 more" + before},
      {300, "Now: " + three + " and 297 more at " + threeAddresses + " and 297 more" + before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(changeNoticeBody(change(c.count)), c.body);
  }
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

TEST(ReportText, AConfiguredResolverShowsItsServiceOrKnownOperator) {
  using State = OperatorCache::State;
  EXPECT_EQ(configuredResolverLine({"8.8.8.8"}, std::nullopt), "8.8.8.8  Google Public DNS");
  EXPECT_EQ(configuredResolverLine({"1.0.0.1", "", true},
                                   OperatorCache::Entry{State::known, {exampleNet}}),
            "1.0.0.1 (via systemd-resolved)  Cloudflare");
  EXPECT_EQ(configuredResolverLine({"2606:4700:4700::1111", "eth0"}, std::nullopt),
            "2606:4700:4700::1111%eth0  Cloudflare");
  EXPECT_EQ(configuredResolverLine({"192.0.2.1"}, OperatorCache::Entry{State::known, {exampleNet}}),
            "192.0.2.1  AS64500 EXAMPLE-NET, US");
  EXPECT_EQ(configuredResolverLine({"192.0.2.1"}, OperatorCache::Entry{State::pending, {}}),
            "192.0.2.1");
  EXPECT_EQ(configuredResolverLine({"10.0.0.1"}, std::nullopt), "10.0.0.1");
}

TEST(ReportText, TheReportHoldsEverySectionThatHasText) {
  const std::string report =
      windowReport({"192.0.2.1",
                    {"192.0.2.1  AS64500 EXAMPLE-NET, US"},
                    "192.0.2.1  →  ns1.example",
                    "127.0.0.53\n10.0.0.1",
                    {"1.1.1.1 (Cloudflare): no answer", "Client subnet: not sent"},
                    "OK · fine",
                    "Last updated: never",
                    {"10:00:00   192.0.2.1"}});
  EXPECT_EQ(report,
            "Effective upstream resolver, as whoami.akamai.net sees it: 192.0.2.1\n"
            "Operators:\n  192.0.2.1  AS64500 EXAMPLE-NET, US\n"
            "Reverse DNS:\n  192.0.2.1  →  ns1.example\n"
            "System-configured resolver(s):\n  127.0.0.53\n  10.0.0.1\n"
            "Checks:\n  1.1.1.1 (Cloudflare): no answer\n  Client subnet: not sent\n"
            "OK · fine\nLast updated: never\n"
            "Change history:\n  10:00:00   192.0.2.1\n");
  EXPECT_EQ(windowReport({"lookup failed",
                          {},
                          "",
                          "(not available on this OS)",
                          {},
                          "Error: x",
                          "Last updated: never",
                          {}}),
            "Effective upstream resolver, as whoami.akamai.net sees it: lookup failed\n"
            "System-configured resolver(s):\n  (not available on this OS)\n"
            "Error: x\nLast updated: never\n");
}

}  // namespace
}  // namespace dnslens
