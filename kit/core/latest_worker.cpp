#include "kit/core/latest_worker.h"

#include <algorithm>
#include <utility>

namespace kit {

LatestWorker::~LatestWorker() {
  stop();
}

void LatestWorker::submit(std::function<void()> job) {
  submitAt(MonoClock::time_point::min(), std::move(job));
}

void LatestWorker::submitAt(MonoClock::time_point due, std::function<void()> job) {
  std::optional<Pending> replaced;  // let go after the lock, as jobs are
  {
    MutexLock lock(mu_);
    if (stopping_) return;
    replaced = std::exchange(next_, Pending{due, std::move(job)});
    if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
  }
  changed_.notifyAll();
}

void LatestWorker::stop() {
  std::thread running;
  std::optional<Pending> dropped;
  {
    MutexLock lock(mu_);
    stopping_ = true;
    dropped = std::exchange(next_, std::nullopt);
    running = std::move(thread_);
  }
  changed_.notifyAll();
  // Joined without the lock, which the thread needs to end.
  if (running.joinable()) running.join();
}

void LatestWorker::serve() {
  MutexLock lock(mu_);
  while (!stopping_) {
    if (!next_) {
      changed_.wait();
    } else if (MonoClock::now() < next_->due) {
      changed_.waitUntil(next_->due);
    } else {
      std::function<void()> job = std::move(next_->job);
      next_.reset();
      lock.unlock();
      job();
      job = nullptr;  // what it captured goes before the lock is taken again
      lock.lock();
    }
  }
}

void LatestPerKeyWorker::submit(int key, std::function<void()> job) {
  std::function<void()> replaced;  // let go after the lock, as jobs are
  {
    MutexLock lock(mu_);
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [key](const auto& entry) { return entry.first == key; });
    if (same == waiting_.end()) {
      waiting_.emplace_back(key, std::move(job));
    } else {
      replaced = std::exchange(same->second, std::move(job));
    }
  }
  // One drain serves every job waiting by the time it runs; a later one runs after it.
  worker_.submit([this] { runWaiting(); });
}

void LatestPerKeyWorker::runWaiting() {
  while (true) {
    std::function<void()> job;
    {
      MutexLock lock(mu_);
      if (waiting_.empty()) return;
      job = std::move(waiting_.front().second);
      waiting_.erase(waiting_.begin());
    }
    job();
  }
}

}  // namespace kit
