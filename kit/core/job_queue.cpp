#include "kit/core/job_queue.h"

namespace kit {

void JobQueue::post(Job job) {
  {
    MutexLock lock(mu_);
    pending_.push_back(std::move(job));
  }
  queued_.notifyAll();
  if (wake_) wake_();
}

std::size_t JobQueue::runPending() {
  std::vector<Job> jobs;
  {
    MutexLock lock(mu_);
    jobs.swap(pending_);
  }
  for (auto& job : jobs) job();
  return jobs.size();
}

bool JobQueue::waitUntilQueued(std::chrono::milliseconds limit) {
  MutexLock lock(mu_);
  return queued_.waitUntil(MonoClock::now() + limit,
                           [this]() REQUIRES(mu_) { return !pending_.empty(); });
}

bool JobQueue::empty() const {
  MutexLock lock(mu_);
  return pending_.empty();
}

}  // namespace kit
