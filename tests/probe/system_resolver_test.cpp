#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "probe/deadline_call.h"
#include "probe/resolver.h"

namespace dnslens {
namespace {

using namespace std::chrono_literals;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(SystemResolverTest, ResolvesLocalhostBothWays) {
  const auto resolver = newSystemResolver();
  const hostLookup forward = resolver->lookupHost("localhost", kit::Deadline::after(10s));
  ASSERT_FALSE(forward.err) << *forward.err;
  EXPECT_TRUE(contains(forward.addrs, "127.0.0.1") || contains(forward.addrs, "::1"));

  const addrLookup reverse = resolver->lookupAddr("127.0.0.1", kit::Deadline::after(10s));
  ASSERT_FALSE(reverse.err) << *reverse.err;
  ASSERT_FALSE(reverse.names.empty());
  EXPECT_FALSE(reverse.names.front().empty());
}

TEST(SystemResolverTest, UnparsableAddressFailsWithoutNames) {
  const auto resolver = newSystemResolver();
  for (const char* text : {"", "localhost", "192.0.2.300", "2001:db8::1::2", "192.0.2.1 "}) {
    SCOPED_TRACE(text);
    const addrLookup reverse = resolver->lookupAddr(text, kit::Deadline::after(10s));
    EXPECT_TRUE(reverse.err);
    EXPECT_TRUE(reverse.names.empty());
  }
}

TEST(DeadlineCallTest, ReturnsTheResultOfACallThatFinishesInTime) {
  const auto got = callWithDeadline(kit::Deadline::after(1h), [] { return std::string("done"); });
  EXPECT_EQ(got.value, "done");
  EXPECT_EQ(got.reason, "");
}

TEST(DeadlineCallTest, StartsNothingUnderACancelledOrExpiredDeadline) {
  struct Case {
    const char* name;
    kit::Deadline deadline;
    bool cancel;
    const char* reason;
  };
  const Case cases[] = {
      {"expired", kit::Deadline::after(-1ms), false, reasonTimeout},
      {"cancelled", kit::Deadline::after(1h), true, reasonCanceled},
      {"cancelled and expired", kit::Deadline::after(-1ms), true, reasonCanceled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cancel) c.deadline.cancel();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const auto got = callWithDeadline(c.deadline, [ran] { return ran->exchange(true); });
    EXPECT_FALSE(got.value);
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_FALSE(ran->load());
  }
}

// The call blocks until the test lets it go, long after the caller has walked away; it is
// dropped on its own thread only after it has stored its result, which ASan and TSan watch.
TEST(DeadlineCallTest, WalksAwayFromABlockedCallAtTheDeadline) {
  std::promise<void> release;
  std::promise<void> dropped;
  {
    const kit::Deadline deadline = kit::Deadline::after(20ms);
    std::shared_ptr<void> onDrop(nullptr, [&dropped](void*) { dropped.set_value(); });
    const auto got = callWithDeadline(deadline, [onDrop, released = release.get_future().share()] {
      released.wait();
      return std::vector<std::string>(64, "late answer");
    });
    EXPECT_TRUE(deadline.expired());
    EXPECT_FALSE(got.value);
    EXPECT_EQ(got.reason, reasonTimeout);
  }
  release.set_value();
  dropped.get_future().wait();
}

}  // namespace
}  // namespace dnslens
