#include "kit/core/call_lane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kit {
namespace {

using namespace std::chrono_literals;

TEST(CallLaneTest, ReturnsTheResultOfACallThatFinishesInTime) {
  CallLane lane;
  const auto got = lane.run(Deadline::after(1h), [] { return std::string("done"); });
  EXPECT_EQ(got.value, "done");
  EXPECT_EQ(got.systemReason, "");
}

TEST(CallLaneTest, StartsNothingUnderACancelledOrExpiredDeadline) {
  struct Case {
    const char* name;
    Deadline deadline;
    bool cancel;
    CallMiss miss;
  };
  const Case cases[] = {
      {"expired", Deadline::after(-1ms), false, CallMiss::timedOut},
      {"cancelled", Deadline::after(1h), true, CallMiss::cancelled},
      {"cancelled and expired", Deadline::after(-1ms), true, CallMiss::cancelled},
  };
  CallLane lane;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cancel) c.deadline.cancel();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const auto got = lane.run(c.deadline, [ran] { return ran->exchange(true); });
    EXPECT_FALSE(got.value);
    EXPECT_EQ(got.miss, c.miss);
    EXPECT_FALSE(ran->load());
  }
}

// A lookup that blocks until the test lets it go, counting the helper threads inside it.
class BlockedCall {
 public:
  struct Counts {
    std::atomic<int> started{0};
    std::atomic<int> live{0};
    std::atomic<int> mostLive{0};
  };

  BlockedCall() : released_(release_.get_future().share()) {}

  // The call to hand to the lane; it owns what it uses, as lane calls must.
  auto call() const {
    return [counts = counts_, released = released_] {
      counts->started++;
      const int now = ++counts->live;
      for (int most = counts->mostLive; now > most;) {
        if (counts->mostLive.compare_exchange_weak(most, now)) break;
      }
      released.wait();
      counts->live--;
      return std::vector<std::string>(64, "late answer");
    };
  }
  void letGo() { release_.set_value(); }
  const Counts& seen() const { return *counts_; }

 private:
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  std::promise<void> release_;
  std::shared_future<void> released_;
};

// Calls that never return take one helper each up to the cap; past it a call fails at once,
// long before its deadline, and starts nothing.
TEST(CallLaneTest, StuckCallsTakeAHelperEachUpToTheCapThenCallsFailAtOnce) {
  CallLane lane(2);
  BlockedCall stuck;
  for (int i = 0; i < 2; ++i) {
    const Deadline deadline = Deadline::after(20ms);
    EXPECT_EQ(lane.run(deadline, stuck.call()).miss, CallMiss::timedOut);
    EXPECT_TRUE(deadline.expired()) << "returned before its own deadline";
  }
  const Deadline generous = Deadline::after(1h);
  const auto refused = lane.run(generous, stuck.call());
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.miss, CallMiss::timedOut);
  EXPECT_EQ(stuck.seen().started, 2);
  EXPECT_EQ(stuck.seen().mostLive, 2);

  // Once they return, their helpers take new calls; none refused for long, since the
  // helpers need only finish their bookkeeping.
  stuck.letGo();
  std::optional<std::string> got;
  while (!got) got = lane.run(Deadline::after(1h), [] { return std::string("next"); }).value;
  EXPECT_EQ(got, "next");
}

// The call after an abandoned one runs beside it at once instead of waiting for it.
TEST(CallLaneTest, ACallBesideAStuckOneRunsAtOnce) {
  CallLane lane;
  BlockedCall stuck;
  EXPECT_EQ(lane.run(Deadline::after(20ms), stuck.call()).miss, CallMiss::timedOut);
  const auto got = lane.run(Deadline::after(1h), [&counts = stuck.seen()] {
    return std::string(counts.live == 1 ? "beside" : "after");
  });
  EXPECT_EQ(got.value, "beside");
  stuck.letGo();
}

// Calls one after another go to the same parked helper: no thread per call.
TEST(CallLaneTest, OneHelperServesCallsOneAfterAnother) {
  CallLane lane;
  std::set<std::thread::id> helpers;
  for (int i = 0; i < 20; ++i) {
    const auto got = lane.run(Deadline::after(1h), [] { return std::this_thread::get_id(); });
    ASSERT_TRUE(got.value);
    helpers.insert(*got.value);
  }
  EXPECT_EQ(helpers.size(), 1u);
  EXPECT_FALSE(helpers.contains(std::this_thread::get_id()));
}

// The blocked call is dropped on its own thread only after it has stored its result, which
// ASan and TSan watch.
TEST(CallLaneTest, WalksAwayFromABlockedCallAtTheDeadline) {
  std::promise<void> release;
  std::promise<void> dropped;
  {
    CallLane lane;
    const Deadline deadline = Deadline::after(20ms);
    std::shared_ptr<void> onDrop(nullptr, [&dropped](void*) { dropped.set_value(); });
    const auto got = lane.run(deadline, [onDrop, released = release.get_future().share()] {
      released.wait();
      return std::vector<std::string>(64, "late answer");
    });
    EXPECT_TRUE(deadline.expired());
    EXPECT_FALSE(got.value);
    EXPECT_EQ(got.miss, CallMiss::timedOut);
  }
  release.set_value();
  dropped.get_future().wait();
}

}  // namespace
}  // namespace kit
