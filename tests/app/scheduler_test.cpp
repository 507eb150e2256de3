#include "app/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs runSchedule on its own thread with a fake cycle that records when it ran and can be
// held inside a cycle until the test lets it go.
class ScheduleTest : public testing::Test {
 protected:
  ~ScheduleTest() override {
    stopCh.close();
    release();
    if (loop.joinable()) loop.join();
  }

  void start(kit::Nanos interval) {
    intervalNs = interval.count();
    loop = std::thread([this] {
      dnslens::runSchedule(
          {hub, manualCh, reconfigCh, stopCh}, [this] { return kit::Nanos(intervalNs.load()); },
          [this] { cycle(); });
    });
  }

  void cycle() {
    {
      std::unique_lock lock(mu);
      starts.push_back(Clock::now());
      cv.notify_all();
      cv.wait(lock, [this] { return !holding; });
    }
    std::this_thread::sleep_for(cycleWork);  // the cycle's own work
    std::lock_guard lock(mu);
    ends.push_back(Clock::now());
  }

  void waitForCycles(std::size_t n) {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return starts.size() >= n; })) << "cycle " << n;
  }

  void hold() {
    std::lock_guard lock(mu);
    holding = true;
  }

  void release() {
    std::lock_guard lock(mu);
    holding = false;
    cv.notify_all();
  }

  // Stops the loop and returns how many cycles ran in all.
  std::size_t stopAndCount() {
    stopCh.close();
    release();
    loop.join();
    return starts.size();
  }

  // Waits until the loop has taken `queue`'s token.
  void waitTaken(kit::TokenQueue& queue) {
    const auto until = Clock::now() + 10s;
    while (queue.pending() && Clock::now() < until) std::this_thread::yield();
    ASSERT_FALSE(queue.pending());
  }

  kit::WaitHub hub;
  kit::TokenQueue manualCh{hub};
  kit::TokenQueue reconfigCh{hub};
  kit::StopSignal stopCh{hub};
  std::atomic<std::int64_t> intervalNs{0};
  kit::Nanos cycleWork{0};
  std::thread loop;
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false;
  std::vector<Clock::time_point> starts, ends;
};

TEST_F(ScheduleTest, RunsTheFirstCycleAtOnceAndStopEndsTheLoop) {
  start(1h);
  waitForCycles(1);
  EXPECT_EQ(stopAndCount(), 1u);
}

TEST_F(ScheduleTest, ABurstOfManualRequestsDuringACycleGivesExactlyOneMore) {
  hold();
  start(1h);
  waitForCycles(1);
  for (int i = 0; i < 5; ++i) manualCh.trySend();
  release();
  waitForCycles(2);
  waitTaken(manualCh);
  EXPECT_EQ(stopAndCount(), 2u);
}

TEST_F(ScheduleTest, AnIntervalChangeRearmsTheTimerWithoutACycle) {
  start(1h);
  waitForCycles(1);
  reconfigCh.trySend();
  waitTaken(reconfigCh);
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(starts.size(), 1u);
  }
  // With the hour-long timer still armed, only a re-arm for the new interval brings cycle 2.
  intervalNs = kit::Nanos(5ms).count();
  reconfigCh.trySend();
  waitForCycles(2);
}

TEST_F(ScheduleTest, TheIntervalCountsFromTheEndOfACycle) {
  constexpr auto interval = 40ms;
  // Each cycle lasts longer than the interval: a timer running during the cycle would start
  // the next one as soon as it ends.
  cycleWork = 100ms;
  start(interval);
  waitForCycles(4);
  std::lock_guard lock(mu);
  for (std::size_t i = 0; i + 1 < ends.size() && i + 1 < starts.size(); ++i) {
    EXPECT_GE(starts[i + 1] - ends[i], interval) << "gap after cycle " << i;
  }
}

TEST_F(ScheduleTest, PendingManualAndIntervalRequestsAreBothServed) {
  hold();
  start(1h);
  waitForCycles(1);
  manualCh.trySend();
  reconfigCh.trySend();
  release();
  waitForCycles(2);
  waitTaken(reconfigCh);
  waitTaken(manualCh);
  EXPECT_EQ(stopAndCount(), 2u);
}

}  // namespace
