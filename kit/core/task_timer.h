#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "kit/core/deadline.h"
#include "kit/core/mutex.h"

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

// The real timer: one thread, started at the first task, stopped and joined by stop() or on
// destruction.
class ThreadTaskTimer final : public TaskTimer {
 public:
  ThreadTaskTimer() = default;
  ~ThreadTaskTimer() override;
  ThreadTaskTimer(const ThreadTaskTimer&) = delete;
  ThreadTaskTimer& operator=(const ThreadTaskTimer&) = delete;

  MonoClock::time_point now() const override { return MonoClock::now(); }
  void runAt(MonoClock::time_point due, std::function<void()> task) override;
  void stop() override;

 private:
  void loop() EXCLUDES(mu_);

  Mutex mu_;
  CondVar cv_;
  std::optional<MonoClock::time_point> due_ GUARDED_BY(mu_);
  std::function<void()> task_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::thread thread_ GUARDED_BY(mu_);  // started by the first task, taken out by stop()
};

}  // namespace kit
