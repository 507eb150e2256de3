#include "kit/core/sync.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace kit {
namespace {

using namespace std::chrono_literals;

class SyncTest : public ::testing::Test {
 protected:
  WaitHub hub_;
  TokenQueue first_{hub_};
  TokenQueue second_{hub_};
  StopSignal stop_{hub_};
  OneShotTimer timer_{hub_};
};

TEST_F(SyncTest, TokenSentWhilePendingIsDropped) {
  EXPECT_TRUE(first_.trySend());
  EXPECT_FALSE(first_.trySend());
  EXPECT_TRUE(first_.pending());
  EXPECT_TRUE(first_.tryTake());
  EXPECT_FALSE(first_.tryTake());
  EXPECT_FALSE(first_.pending());
  EXPECT_TRUE(first_.trySend());
}

TEST_F(SyncTest, StopClosesOnceAndStaysReadyForEveryWait) {
  EXPECT_FALSE(stop_.closed());
  EXPECT_TRUE(stop_.close());
  EXPECT_FALSE(stop_.close());
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(&waitFirst(hub_, {&first_, &stop_}), &stop_);
  EXPECT_TRUE(stop_.closed());
}

TEST_F(SyncTest, TimerThatComesDueIsTakenOnce) {
  const auto armedAt = MonoClock::now();
  timer_.arm(5ms);
  EXPECT_EQ(&waitFirst(hub_, {&first_, &stop_, &timer_}), &timer_);
  EXPECT_GE(MonoClock::now() - armedAt, 5ms);
  // Taken means spent: a token must win now, however often we ask.
  for (int pass = 0; pass < 32; ++pass) {
    first_.trySend();
    EXPECT_EQ(&waitFirst(hub_, {&timer_, &first_}), &first_);
  }
}

TEST_F(SyncTest, StoppedOrReplacedTimerNeverFires) {
  OneShotTimer replaced{hub_};
  OneShotTimer later{hub_};
  timer_.arm(1ms);
  timer_.stop();
  replaced.arm(1ms);
  replaced.arm(1h);
  later.arm(20ms);
  EXPECT_EQ(&waitFirst(hub_, {&timer_, &replaced, &later}), &later);  // both 1 ms times have passed
  for (int pass = 0; pass < 32; ++pass) {
    first_.trySend();
    EXPECT_EQ(&waitFirst(hub_, {&timer_, &replaced, &first_}), &first_);
  }
}

TEST_F(SyncTest, WakesForASendFromAnotherThread) {
  timer_.arm(1h);
  std::promise<void> waiting;
  std::thread sender([&, ready = waiting.get_future()]() mutable {
    ready.wait();
    second_.trySend();
  });
  waiting.set_value();
  EXPECT_EQ(&waitFirst(hub_, {&first_, &second_, &stop_, &timer_}), &second_);
  sender.join();
}

TEST_F(SyncTest, WakesForACloseFromAnotherThread) {
  std::thread closer([&] { stop_.close(); });
  EXPECT_EQ(&waitFirst(hub_, {&first_, &stop_}), &stop_);
  closer.join();
}

TEST_F(SyncTest, TakesOneReadySourceAndLeavesTheOthersPending) {
  first_.trySend();
  second_.trySend();
  const Waitable& taken = waitFirst(hub_, {&first_, &second_});
  TokenQueue& left = &taken == &first_ ? second_ : first_;
  EXPECT_FALSE((&taken == &first_ ? first_ : second_).pending());
  EXPECT_TRUE(left.pending());
  EXPECT_EQ(&waitFirst(hub_, {&first_, &second_}), &left);
  EXPECT_FALSE(first_.pending());
  EXPECT_FALSE(second_.pending());
}

TEST_F(SyncTest, NoFixedPriorityAmongReadySources) {
  std::set<const Waitable*> seen;
  for (int pass = 0; pass < 200 && seen.size() < 2; ++pass) {
    first_.trySend();
    second_.trySend();
    seen.insert(&waitFirst(hub_, {&first_, &second_}));
    first_.tryTake();
    second_.tryTake();
  }
  EXPECT_EQ(seen, (std::set<const Waitable*>{&first_, &second_}));
}

TEST_F(SyncTest, ASourceOfAnotherHubEndsTheProcessInsteadOfBeingReadUnlocked) {
  WaitHub other;
  TokenQueue stranger{other};
  stranger.trySend();
  EXPECT_DEATH(waitFirst(hub_, {&first_, &stranger}), "");
}

}  // namespace
}  // namespace kit
