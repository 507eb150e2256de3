#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "probe/lane_answer.h"
#include "probe/resolver.h"

namespace dnslens {
namespace {

using namespace std::chrono_literals;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(SystemResolverTest, ResolvesLocalhostBothWays) {
  const auto resolver = newSystemResolver();
  const HostLookup forward = resolver->lookupHost("localhost", kit::Deadline::after(10s));
  ASSERT_FALSE(forward.err) << *forward.err;
  EXPECT_TRUE(contains(forward.addrs, "127.0.0.1") || contains(forward.addrs, "::1"));

  const AddrLookup reverse = resolver->lookupAddr("127.0.0.1", kit::Deadline::after(10s));
  ASSERT_FALSE(reverse.err) << *reverse.err;
  ASSERT_FALSE(reverse.names.empty());
  EXPECT_FALSE(reverse.names.front().empty());
}

TEST(SystemResolverTest, UnparsableAddressFailsWithoutNames) {
  const auto resolver = newSystemResolver();
  for (const char* text : {"", "localhost", "192.0.2.300", "2001:db8::1::2", "192.0.2.1 "}) {
    SCOPED_TRACE(text);
    const AddrLookup reverse = resolver->lookupAddr(text, kit::Deadline::after(10s));
    EXPECT_TRUE(reverse.err);
    EXPECT_TRUE(reverse.names.empty());
  }
}

// What a lookup shows when its lane gave no answer: the words the probe shows after
// "lookup <name>: ".
TEST(LaneAnswerTest, AnswerOrTheReasonForTheMiss) {
  using kit::CallMiss;
  struct Case {
    const char* name;
    kit::DeadlineCall<HostLookup> got;
    std::vector<std::string> addrs;
    std::optional<std::string> err;
  };
  const Case cases[] = {
      {"answered", {HostLookup{{"192.0.2.1"}, std::nullopt}, {}, {}}, {"192.0.2.1"}, std::nullopt},
      {"answered with its own error",
       {HostLookup{{}, reasonNoSuchHost}, {}, {}},
       {},
       reasonNoSuchHost},
      {"timed out", {std::nullopt, CallMiss::timedOut, {}}, {}, reasonTimeout},
      {"cancelled", {std::nullopt, CallMiss::cancelled, {}}, {}, reasonCanceled},
      {"no thread",
       {std::nullopt, CallMiss::noThread, "Resource temporarily unavailable"},
       {},
       "Resource temporarily unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostLookup shown = answerOrReason(c.got);
    EXPECT_EQ(shown.addrs, c.addrs);
    EXPECT_EQ(shown.err, c.err);
  }
}

}  // namespace
}  // namespace dnslens
