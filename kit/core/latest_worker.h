#pragma once

#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kit/core/deadline.h"
#include "kit/core/mutex.h"

namespace kit {

// One thread that runs the newest job handed to it. A job handed over while an earlier one
// still waits replaces it, so a burst costs one run of its last job; a job that has started
// runs to its end first. The thread starts with the first job and is joined by stop() or on
// destruction. Jobs run without the worker's lock, so one may hand over the next.
class LatestWorker {
 public:
  LatestWorker() = default;
  ~LatestWorker();
  LatestWorker(const LatestWorker&) = delete;
  LatestWorker& operator=(const LatestWorker&) = delete;

  // Runs `job` once the thread is free. Safe from any thread; ignored after stop().
  void submit(std::function<void()> job) EXCLUDES(mu_);
  // Runs `job` at `due`, or once the thread is free when that has passed.
  void submitAt(MonoClock::time_point due, std::function<void()> job) EXCLUDES(mu_);
  // Drops a waiting job, waits for a running one and runs none after it. Not from a job, which
  // would wait for itself.
  void stop() EXCLUDES(mu_);

 private:
  struct Pending {
    MonoClock::time_point due;
    std::function<void()> job;
  };

  void serve() EXCLUDES(mu_);

  Mutex mu_;
  CondVar changed_{mu_};  // a job was handed over, or stop() was called
  std::optional<Pending> next_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::thread thread_ GUARDED_BY(mu_);  // started by the first job, taken out by stop()
};

// One thread that runs, for each key, the newest job handed to it under that key: a job
// handed over while one of its key still waits replaces it, while jobs of other keys wait
// their turn, so none is lost to another key's. They run one at a time, in the order their
// keys were handed over. Joined on destruction, after the jobs that wait then.
class LatestPerKeyWorker {
 public:
  // Safe from any thread.
  void submit(int key, std::function<void()> job) EXCLUDES(mu_);

 private:
  void runWaiting() EXCLUDES(mu_);

  Mutex mu_;
  std::vector<std::pair<int, std::function<void()>>> waiting_ GUARDED_BY(mu_);
  // Last, so that it goes first: its thread takes the waiting jobs.
  LatestWorker worker_;
};

}  // namespace kit
