#include "kit/job_queue.h"

namespace kit {

void JobQueue::post(Job job) {
  {
    std::lock_guard lock(mu_);
    pending_.push_back(std::move(job));
  }
  queued_.notify_all();
  if (wake_) wake_();
}

std::size_t JobQueue::runPending() {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(mu_);
    jobs.swap(pending_);
  }
  for (auto& job : jobs) job();
  return jobs.size();
}

bool JobQueue::waitUntilQueued(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return queued_.wait_for(lock, limit, [this] { return !pending_.empty(); });
}

bool JobQueue::empty() const {
  std::lock_guard lock(mu_);
  return pending_.empty();
}

}  // namespace kit
