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
    stopCh_.close();
    release();
    if (loop_.joinable()) loop_.join();
  }

  void start(kit::Nanos interval) {
    intervalNs_ = interval.count();
    loop_ = std::thread([this] {
      dnslens::runSchedule(
          {hub_, manualCh_, reconfigCh_, stopCh_},
          [this] { return kit::Nanos(intervalNs_.load()); }, [this] { cycle(); });
    });
  }

  void cycle() {
    {
      std::unique_lock lock(mu_);
      starts_.push_back(Clock::now());
      cv_.notify_all();
      cv_.wait(lock, [this] { return !holding_; });
    }
    std::this_thread::sleep_for(cycleWork_);  // the cycle's own work
    std::lock_guard lock(mu_);
    ends_.push_back(Clock::now());
  }

  void waitForCycles(std::size_t n) {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(cv_.wait_for(lock, 10s, [&] { return starts_.size() >= n; })) << "cycle " << n;
  }

  void hold() {
    std::lock_guard lock(mu_);
    holding_ = true;
  }

  void release() {
    std::lock_guard lock(mu_);
    holding_ = false;
    cv_.notify_all();
  }

  // Stops the loop and returns how many cycles ran in all.
  std::size_t stopAndCount() {
    stopCh_.close();
    release();
    loop_.join();
    return starts_.size();
  }

  // Waits until the loop has taken `queue`'s token.
  void waitTaken(kit::TokenQueue& queue) {
    const auto until = Clock::now() + 10s;
    while (queue.pending() && Clock::now() < until) std::this_thread::yield();
    ASSERT_FALSE(queue.pending());
  }

  kit::WaitHub hub_;
  kit::TokenQueue manualCh_{hub_};
  kit::TokenQueue reconfigCh_{hub_};
  kit::StopSignal stopCh_{hub_};
  std::atomic<std::int64_t> intervalNs_{0};
  kit::Nanos cycleWork_{0};
  std::thread loop_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool holding_ = false;
  std::vector<Clock::time_point> starts_, ends_;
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
  for (int i = 0; i < 5; ++i) manualCh_.trySend();
  release();
  waitForCycles(2);
  waitTaken(manualCh_);
  EXPECT_EQ(stopAndCount(), 2u);
}

TEST_F(ScheduleTest, AnIntervalChangeRearmsTheTimerWithoutACycle) {
  start(1h);
  waitForCycles(1);
  reconfigCh_.trySend();
  waitTaken(reconfigCh_);
  {
    std::lock_guard lock(mu_);
    EXPECT_EQ(starts_.size(), 1u);
  }
  // With the hour-long timer still armed, only a re-arm for the new interval brings cycle 2.
  intervalNs_ = kit::Nanos(5ms).count();
  reconfigCh_.trySend();
  waitForCycles(2);
}

TEST_F(ScheduleTest, TheIntervalCountsFromTheEndOfACycle) {
  constexpr auto interval = 40ms;
  // Each cycle lasts longer than the interval: a timer running during the cycle would start
  // the next one as soon as it ends.
  cycleWork_ = 100ms;
  start(interval);
  waitForCycles(4);
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i + 1 < ends_.size() && i + 1 < starts_.size(); ++i) {
    EXPECT_GE(starts_[i + 1] - ends_[i], interval) << "gap after cycle " << i;
  }
}

TEST_F(ScheduleTest, PendingManualAndIntervalRequestsAreBothServed) {
  hold();
  start(1h);
  waitForCycles(1);
  manualCh_.trySend();
  reconfigCh_.trySend();
  release();
  waitForCycles(2);
  waitTaken(reconfigCh_);
  waitTaken(manualCh_);
  EXPECT_EQ(stopAndCount(), 2u);
}

}  // namespace
