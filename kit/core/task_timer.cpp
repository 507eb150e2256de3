#include "kit/core/task_timer.h"

namespace kit {

ThreadTaskTimer::~ThreadTaskTimer() {
  stop();
}

void ThreadTaskTimer::stop() {
  std::thread running;
  {
    MutexLock lock(mu_);
    stopping_ = true;
    running = std::move(thread_);
  }
  cv_.notifyAll();
  // Joined without the lock, which the loop needs to end.
  if (running.joinable()) running.join();
}

void ThreadTaskTimer::runAt(MonoClock::time_point due, std::function<void()> task) {
  {
    MutexLock lock(mu_);
    if (stopping_) return;
    due_ = due;
    task_ = std::move(task);
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  cv_.notifyAll();
}

void ThreadTaskTimer::loop() {
  MutexLock lock(mu_);
  while (!stopping_) {
    if (!due_) {
      cv_.wait(mu_);
    } else if (MonoClock::now() < *due_) {
      cv_.waitUntil(mu_, *due_);
    } else {
      due_.reset();
      auto task = std::move(task_);
      task_ = nullptr;
      // Outside the lock, so that the task may arm the timer again.
      lock.unlock();
      task();
      lock.lock();
    }
  }
}

}  // namespace kit
