#include "kit/core/latest_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kit {
namespace {

using namespace std::chrono_literals;

// Names of the jobs that ran, in order, for the test to read once the worker has stopped.
class Runs {
 public:
  std::function<void()> job(std::string name) {
    return [this, name] {
      MutexLock lock(mu_);
      names_.push_back(name);
    };
  }
  std::vector<std::string> names() {
    MutexLock lock(mu_);
    return names_;
  }

 private:
  Mutex mu_;
  std::vector<std::string> names_ GUARDED_BY(mu_);
};

TEST(LatestWorkerTest, AJobHandedOverWhileOthersWaitReplacesThem) {
  Runs runs;
  std::promise<void> firstStarted, letFirstGo, newestRan;
  LatestWorker worker;
  worker.submit([&] {
    runs.job("first")();
    firstStarted.set_value();
    letFirstGo.get_future().wait();
  });
  firstStarted.get_future().wait();
  worker.submitAt(MonoClock::now() + 1h, runs.job("due later"));
  worker.submit(runs.job("second"));
  worker.submit([&] {
    runs.job("newest")();
    newestRan.set_value();
  });
  letFirstGo.set_value();
  newestRan.get_future().wait();
  worker.stop();
  EXPECT_EQ(runs.names(), (std::vector<std::string>{"first", "newest"}));
}

// Two notices handed over at once, the first still waiting, used to lose the first.
TEST(LatestPerKeyWorkerTest, AJobReplacesOnlyAWaitingJobOfItsOwnKey) {
  Runs runs;
  std::promise<void> firstStarted, letFirstGo, lastRan;
  {
    LatestPerKeyWorker worker;
    worker.submit(0, [&] {
      runs.job("0 first")();
      firstStarted.set_value();
      letFirstGo.get_future().wait();
    });
    firstStarted.get_future().wait();
    worker.submit(1, runs.job("1 waits"));
    worker.submit(2, runs.job("2 replaced"));
    worker.submit(0, runs.job("0 again"));
    worker.submit(2, runs.job("2 newest"));
    worker.submit(3, [&] {
      runs.job("3")();
      lastRan.set_value();
    });
    letFirstGo.set_value();
    lastRan.get_future().wait();
  }
  EXPECT_EQ(runs.names(),
            (std::vector<std::string>{"0 first", "1 waits", "2 newest", "0 again", "3"}));
}

TEST(LatestWorkerTest, RunsAJobOnItsOwnThreadNotBeforeItIsDue) {
  std::promise<std::pair<std::thread::id, MonoClock::time_point>> ran;
  LatestWorker worker;
  const auto due = MonoClock::now() + 5ms;
  worker.submitAt(due, [&] { ran.set_value({std::this_thread::get_id(), MonoClock::now()}); });
  const auto [thread, at] = ran.get_future().get();
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_GE(at, due);
}

// The timer's tasks arm the next one from inside a job.
TEST(LatestWorkerTest, AJobMayHandOverTheNext) {
  std::promise<void> nextRan;
  LatestWorker worker;
  worker.submit([&] { worker.submit([&] { nextRan.set_value(); }); });
  nextRan.get_future().wait();
}

TEST(LatestWorkerTest, StopDropsAWaitingJobWaitsForARunningOneAndRunsNoneAfter) {
  Runs runs;
  {
    LatestWorker worker;
    worker.submitAt(MonoClock::now() + 1h, runs.job("waiting at stop"));
    worker.stop();
  }
  std::promise<void> started, letGo;
  bool finished = false;  // plain: only stop()'s join orders it before the read below
  LatestWorker worker;
  worker.submit([&] {
    started.set_value();
    letGo.get_future().wait();
    finished = true;
  });
  started.get_future().wait();
  std::thread stopper([&] { worker.stop(); });
  letGo.set_value();
  stopper.join();
  EXPECT_TRUE(finished);

  worker.submit(runs.job("after stop"));
  worker.stop();
  EXPECT_EQ(runs.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kit
