#include "kit/sync.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace kit {
namespace {

using namespace std::chrono_literals;

class SyncTest : public ::testing::Test {
 protected:
  WaitHub hub;
  TokenQueue first{hub};
  TokenQueue second{hub};
  StopSignal stop{hub};
  OneShotTimer timer{hub};
};

TEST_F(SyncTest, TokenSentWhilePendingIsDropped) {
  EXPECT_TRUE(first.trySend());
  EXPECT_FALSE(first.trySend());
  EXPECT_TRUE(first.pending());
  EXPECT_TRUE(first.tryTake());
  EXPECT_FALSE(first.tryTake());
  EXPECT_FALSE(first.pending());
  EXPECT_TRUE(first.trySend());
}

TEST_F(SyncTest, StopClosesOnceAndStaysReadyForEveryWait) {
  EXPECT_FALSE(stop.closed());
  EXPECT_TRUE(stop.close());
  EXPECT_FALSE(stop.close());
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(&waitFirst(hub, {&first, &stop}), &stop);
  EXPECT_TRUE(stop.closed());
}

TEST_F(SyncTest, TimerThatComesDueIsTakenOnce) {
  const auto armedAt = MonoClock::now();
  timer.arm(5ms);
  EXPECT_EQ(&waitFirst(hub, {&first, &stop, &timer}), &timer);
  EXPECT_GE(MonoClock::now() - armedAt, 5ms);
  // Taken means spent: a token must win now, however often we ask.
  for (int pass = 0; pass < 32; ++pass) {
    first.trySend();
    EXPECT_EQ(&waitFirst(hub, {&timer, &first}), &first);
  }
}

TEST_F(SyncTest, StoppedOrReplacedTimerNeverFires) {
  OneShotTimer replaced{hub};
  OneShotTimer later{hub};
  timer.arm(1ms);
  timer.stop();
  replaced.arm(1ms);
  replaced.arm(1h);
  later.arm(20ms);
  EXPECT_EQ(&waitFirst(hub, {&timer, &replaced, &later}), &later);  // both 1 ms times have passed
  for (int pass = 0; pass < 32; ++pass) {
    first.trySend();
    EXPECT_EQ(&waitFirst(hub, {&timer, &replaced, &first}), &first);
  }
}

TEST_F(SyncTest, WakesForASendFromAnotherThread) {
  timer.arm(1h);
  std::promise<void> waiting;
  std::thread sender([&, ready = waiting.get_future()]() mutable {
    ready.wait();
    second.trySend();
  });
  waiting.set_value();
  EXPECT_EQ(&waitFirst(hub, {&first, &second, &stop, &timer}), &second);
  sender.join();
}

TEST_F(SyncTest, WakesForACloseFromAnotherThread) {
  std::thread closer([&] { stop.close(); });
  EXPECT_EQ(&waitFirst(hub, {&first, &stop}), &stop);
  closer.join();
}

TEST_F(SyncTest, TakesOneReadySourceAndLeavesTheOthersPending) {
  first.trySend();
  second.trySend();
  const Waitable& taken = waitFirst(hub, {&first, &second});
  TokenQueue& left = &taken == &first ? second : first;
  EXPECT_FALSE((&taken == &first ? first : second).pending());
  EXPECT_TRUE(left.pending());
  EXPECT_EQ(&waitFirst(hub, {&first, &second}), &left);
  EXPECT_FALSE(first.pending());
  EXPECT_FALSE(second.pending());
}

TEST_F(SyncTest, NoFixedPriorityAmongReadySources) {
  std::set<const Waitable*> seen;
  for (int pass = 0; pass < 200 && seen.size() < 2; ++pass) {
    first.trySend();
    second.trySend();
    seen.insert(&waitFirst(hub, {&first, &second}));
    first.tryTake();
    second.tryTake();
  }
  EXPECT_EQ(seen, (std::set<const Waitable*>{&first, &second}));
}

TEST_F(SyncTest, ASourceOfAnotherHubEndsTheProcessInsteadOfBeingReadUnlocked) {
  WaitHub other;
  TokenQueue stranger{other};
  stranger.trySend();
  EXPECT_DEATH(waitFirst(hub, {&first, &stranger}), "");
}

}  // namespace
}  // namespace kit
