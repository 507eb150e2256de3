#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "kit/core/mutex.h"

namespace kit {

using Job = std::function<void()>;

// An unbounded first-in-first-out queue of jobs for the UI thread. post never waits and is
// safe from any thread; runPending runs on the UI thread only.
class JobQueue {
 public:
  // `wake` is called after each post, from the posting thread, to rouse the event loop.
  explicit JobQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  void post(Job job);

  // Runs the jobs queued so far, in order, outside the lock; jobs they post wait for the next
  // call. Returns how many ran.
  std::size_t runPending();

  bool empty() const;

  // Sleeps until a job is queued or `limit` passes; false when none came. For loops driven
  // by hand, as tests drive the headless screen.
  bool waitUntilQueued(std::chrono::milliseconds limit);

 private:
  std::function<void()> wake_;
  mutable Mutex mu_;
  CondVar queued_{mu_};
  std::vector<Job> pending_ GUARDED_BY(mu_);
};

}  // namespace kit
