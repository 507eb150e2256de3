#pragma once

#include <functional>

#include "kit/core/deadline.h"
#include "kit/core/latest_worker.h"

namespace kit {

// Runs one task at a chosen moment of the monotonic clock. Tests replace it with a clock of
// their own, so that timing needs no sleeps. Safe from any thread.
class TaskTimer {
 public:
  virtual ~TaskTimer() = default;
  virtual MonoClock::time_point now() const = 0;
  // Runs `task` at `due`, or at once when that has passed, on a thread of the timer's own. A
  // task still waiting is replaced.
  virtual void runAt(MonoClock::time_point due, std::function<void()> task) = 0;
  // Drops a waiting task, waits for one that is running and runs none after it.
  virtual void stop() = 0;
};

// The real timer: a worker thread, started at the first task, stopped and joined by stop() or
// on destruction.
class ThreadTaskTimer final : public TaskTimer {
 public:
  MonoClock::time_point now() const override { return MonoClock::now(); }
  void runAt(MonoClock::time_point due, std::function<void()> task) override;
  void stop() override;

 private:
  LatestWorker worker_;
};

}  // namespace kit
