#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/job_queue.h"
#include "kit/mutex.h"

namespace kit {

// An observable value. set is safe from any thread: the value is kept under the item's own
// lock and, only when it changed, one job is posted that hands the new value to every
// listener on the UI thread; after the jobs queued so far have run, listeners have seen the
// item's latest value. Listeners are added on the UI thread. Lock order: item, then queue.
template <typename T>
class Bound {
 public:
  using Listener = std::function<void(const T&)>;

  explicit Bound(JobQueue& ui) : ui_(ui) {}
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

  T get() const EXCLUDES(mu_) {
    MutexLock lock(mu_);
    return value_;
  }

  void set(T value) EXCLUDES(mu_) {
    // Posted under the lock: two threads' updates then queue in the order their values were
    // stored, so the last job to run always carries the value the item holds.
    MutexLock lock(mu_);
    if (value_ == value) return;
    value_ = value;
    ui_.post([this, value = std::move(value)] {
      for (auto& listener : listeners_) listener(value);
    });
  }

  // Calls `listener` now with the current value and after every change. UI thread only.
  void listen(Listener listener) {
    listener(get());
    listeners_.push_back(std::move(listener));
  }

 private:
  JobQueue& ui_;
  mutable Mutex mu_;
  T value_ GUARDED_BY(mu_){};
  std::vector<Listener> listeners_;  // UI thread only
};

using BoundString = Bound<std::string>;
using BoundStringList = Bound<std::vector<std::string>>;

}  // namespace kit
