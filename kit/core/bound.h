#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/job_queue.h"
#include "kit/core/mutex.h"

namespace kit {

// An observable value. set is safe from any thread: the value is kept under the item's own
// lock and, when it changed, an update job is posted unless one is pending already; the job
// hands the value the item holds when it runs to every listener on the UI thread, so the
// listeners always end on the item's latest value. No lock is held while posting (a post
// wakes the event loop). Listeners are added on the UI thread, and setNow is called there.
template <typename T>
class Bound {
 public:
  using Listener = std::function<void(const T&)>;

  explicit Bound(JobQueue& ui, T initial = {}) : ui_(ui), value_(std::move(initial)) {}
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

  T get() const EXCLUDES(mu_) {
    MutexLock lock(mu_);
    return value_;
  }

  void set(T value) EXCLUDES(mu_) {
    {
      MutexLock lock(mu_);
      if (value_ == value) return;
      value_ = std::move(value);
      if (std::exchange(updatePending_, true)) return;  // that job will read this value
    }
    ui_.post([this] { update(); });
  }

  // UI thread only: stores `value` and, when it changed, hands it to the listeners before
  // returning, so that a job which sets several items shows them in one frame and in its
  // own order, not after the jobs queued behind it.
  void setNow(T value) EXCLUDES(mu_) {
    {
      MutexLock lock(mu_);
      if (value_ == value) return;
      value_ = value;
    }
    for (auto& listener : listeners_) listener(value);
  }

  // Calls `listener` now with the current value and after every change. UI thread only.
  void listen(Listener listener) {
    listener(get());
    listeners_.push_back(std::move(listener));
  }

 private:
  void update() EXCLUDES(mu_) {
    T latest;
    {
      MutexLock lock(mu_);
      updatePending_ = false;  // a value stored from now on posts a job of its own
      latest = value_;
    }
    for (auto& listener : listeners_) listener(latest);
  }

  JobQueue& ui_;
  mutable Mutex mu_;
  T value_ GUARDED_BY(mu_);
  bool updatePending_ GUARDED_BY(mu_) = false;
  std::vector<Listener> listeners_;  // UI thread only
};

using BoundString = Bound<std::string>;
using BoundStringList = Bound<std::vector<std::string>>;

}  // namespace kit
