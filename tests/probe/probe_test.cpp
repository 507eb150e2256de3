#include "probe/probe.h"

#include <gtest/gtest.h>

#include "kit/core/sync.h"

namespace dnslens {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Sleeps until a real timer of `d` comes due.
void waitOut(kit::Nanos d) {
  kit::WaitHub hub;
  kit::OneShotTimer timer{hub};
  timer.arm(d);
  kit::waitFirst(hub, {&timer});
}

struct ReverseCall {
  std::string addr;
  kit::MonoClock::time_point calledAt;
  kit::MonoClock::time_point due;
  bool expired;
};

// Answers from tables, logs every call, and honours deadlines as the real resolver does.
class FakeResolver final : public Resolver {
 public:
  HostLookup forward;
  std::map<std::string, AddrLookup> reverse;  // an address not listed has no name
  kit::Nanos forwardTakes{0};
  kit::Nanos reverseTakes{0};

  Strings log;
  std::vector<ReverseCall> reverseCalls;
  kit::MonoClock::time_point forwardDue, forwardStart, forwardEnd;

  HostLookup lookupHost(const std::string& host, const kit::Deadline& deadline) override {
    forwardStart = kit::MonoClock::now();
    log.push_back("host " + host);
    forwardDue = deadline.due();
    waitOut(forwardTakes);
    forwardEnd = kit::MonoClock::now();
    return forward;
  }

  AddrLookup lookupAddr(const std::string& addr, const kit::Deadline& deadline) override {
    log.push_back("addr " + addr);
    reverseCalls.push_back({addr, kit::MonoClock::now(), deadline.due(), deadline.expired()});
    if (deadline.expired()) return {{}, reasonTimeout};
    waitOut(reverseTakes);
    const auto it = reverse.find(addr);
    return it != reverse.end() ? it->second : AddrLookup{{}, reasonNoSuchHost};
  }
};

class ProbeTest : public ::testing::Test {
 protected:
  probeResult probe(const kit::Deadline& parent = kit::Deadline::after(12s)) {
    return performLookup(parent, resolver_, [this] {
      resolver_.log.push_back("configured");
      return configured;
    });
  }

  const std::vector<ConfiguredResolver> configured = {{"192.0.2.53"}, {"fe80::53", "eth0", true}};

  FakeResolver resolver_;
};

TEST_F(ProbeTest, AddressesAreDistinctSortedByTextAndEachReversedOnceInThatOrder) {
  struct Case {
    const char* name;
    Strings answer;
    Strings ips;
  };
  const Case cases[] = {
      {"duplicates", {"198.51.100.7", "192.0.2.1", "198.51.100.7"}, {"192.0.2.1", "198.51.100.7"}},
      {"text order, not numeric", {"9.9.9.9", "10.0.0.1"}, {"10.0.0.1", "9.9.9.9"}},
      {"families interleave", {"203.0.113.5", "2001:db8::1"}, {"2001:db8::1", "203.0.113.5"}},
      {"no address", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolver_ = FakeResolver{};
    resolver_.forward = {c.answer, std::nullopt};
    const probeResult r = probe();

    EXPECT_EQ(r.ips, c.ips);
    EXPECT_FALSE(r.err);
    Strings expectedLog{"host whoami.akamai.net"};
    for (const auto& ip : c.ips) expectedLog.push_back("addr " + ip);
    expectedLog.push_back("configured");
    EXPECT_EQ(resolver_.log, expectedLog);
    EXPECT_EQ(r.configured, configured);
  }
}

TEST_F(ProbeTest, ReverseNameIsTheFirstLessOneTrailingDotAndOnlyFromASuccess) {
  struct Case {
    const char* name;
    AddrLookup answer;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"one trailing dot removed", {{"dns.example.net."}, std::nullopt}, "dns.example.net"},
      {"no dot unchanged", {{"dns.example.net"}, std::nullopt}, "dns.example.net"},
      {"two dots keep one", {{"name.."}, std::nullopt}, "name."},
      {"root only gives empty", {{"."}, std::nullopt}, ""},
      {"first name only", {{"first.example.", "second.example."}, std::nullopt}, "first.example"},
      {"error with names", {{"partial.example."}, reasonNoSuchHost}, std::nullopt},
      {"timeout", {{}, reasonTimeout}, std::nullopt},
      {"success without names", {{}, std::nullopt}, std::nullopt},
  };
  // All in one probe, so a failing address must leave its neighbours' entries alone.
  std::map<std::string, std::string> expected;
  Strings answer;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string addr = "192.0.2." + std::to_string(10 + i);
    answer.push_back(addr);
    resolver_.reverse[addr] = cases[i].answer;
    if (cases[i].stored) expected[addr] = *cases[i].stored;
  }
  resolver_.forward = {answer, std::nullopt};
  const probeResult r = probe();

  EXPECT_EQ(r.ips, answer);
  EXPECT_EQ(r.ptrNames, expected);
  EXPECT_FALSE(r.err);
}

TEST_F(ProbeTest, FailedForwardLookupKeepsOnlyTheErrorTimesAndConfiguredList) {
  resolver_.forward = {{"192.0.2.1"}, reasonNoSuchHost};  // addresses beside an error are void
  const auto before = std::chrono::system_clock::now();
  const probeResult r = probe();
  const auto after = std::chrono::system_clock::now();

  EXPECT_EQ(r.err, "lookup whoami.akamai.net: no such host");
  EXPECT_TRUE(r.ips.empty());
  EXPECT_TRUE(r.ptrNames.empty());
  EXPECT_EQ(r.configured, configured);
  EXPECT_GE(r.startedAt, before);
  EXPECT_LE(r.startedAt, after);
  EXPECT_GE(r.queryDuration, kit::Nanos::zero());
  EXPECT_EQ(resolver_.log, (Strings{"host whoami.akamai.net", "configured"}));
}

TEST_F(ProbeTest, ReverseDeadlinesAreThreeSecondChildrenOfTheCallersDeadline) {
  struct Case {
    const char* name;
    kit::Nanos parentAfter;
    bool endsWithParent;
    bool expired;
  };
  const Case cases[] = {
      {"far parent: three seconds each", 1h, false, false},
      {"near parent: its due", 1s, true, false},
      {"parent already passed", -1ms, true, true},
  };
  const Strings ips{"192.0.2.1", "192.0.2.2", "192.0.2.3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolver_ = FakeResolver{};
    resolver_.forward = {ips, std::nullopt};
    for (const auto& ip : ips) resolver_.reverse[ip] = {{"dns.example."}, std::nullopt};
    const kit::Deadline parent = kit::Deadline::after(c.parentAfter);
    const auto before = kit::MonoClock::now();
    const probeResult r = probe(parent);

    EXPECT_EQ(resolver_.forwardDue, parent.due());
    EXPECT_EQ(r.ips, ips);
    EXPECT_EQ(r.ptrNames.size(), c.expired ? 0u : ips.size());
    ASSERT_EQ(resolver_.reverseCalls.size(), ips.size());
    for (const ReverseCall& call : resolver_.reverseCalls) {
      SCOPED_TRACE(call.addr);
      EXPECT_EQ(call.expired, c.expired);
      EXPECT_LE(call.due, parent.due());
      EXPECT_LE(call.due, call.calledAt + 3s);
      if (c.endsWithParent) {
        EXPECT_EQ(call.due, parent.due());
      } else {
        EXPECT_GE(call.due, before + 3s);  // a fresh 3 s from the lookup, not a shorter slice
      }
    }
  }
}

TEST_F(ProbeTest, QueryDurationCoversTheForwardLookupAlone) {
  resolver_.forward = {{"192.0.2.1"}, std::nullopt};
  resolver_.forwardTakes = 2ms;
  resolver_.reverseTakes = 30ms;
  const auto before = kit::MonoClock::now();
  const probeResult r = probe();

  ASSERT_EQ(resolver_.reverseCalls.size(), 1u);
  EXPECT_GE(r.queryDuration, resolver_.forwardEnd - resolver_.forwardStart);
  EXPECT_LE(r.queryDuration, resolver_.reverseCalls[0].calledAt - before);
}

}  // namespace
}  // namespace dnslens
