/*
 * Lets a thread sleep on several sources at once: a source becomes ready under its hub's mutex and
 * then wakes the hub, or its due time passes, and waitFirst checks the sources under that same
 * mutex. Taking one clears a token or a due time but leaves a closed stop signal ready.
 */
#include "kit/core/sync.h"

#include <cstdlib>
#include <vector>

namespace kit {

void WaitHub::sleep(std::optional<MonoClock::time_point> at) {
  if (at) {
    cv_.waitUntil(*at);
  } else {
    cv_.wait();
  }
}

std::size_t WaitHub::pick(std::size_t n) {
  // Both bounds are inclusive; n = 0 would wrap to the largest index.
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(pick_);
}

void Waitable::assertOn(const WaitHub& hub) const {
  // A source of another hub would be read without its lock.
  if (&hub != &hub_) std::abort();
}

bool TokenQueue::trySend() {
  {
    MutexLock lock(hub_.mutex());
    if (pending_) return false;
    pending_ = true;
  }
  hub_.wakeAll();
  return true;
}

bool TokenQueue::tryTake() {
  MutexLock lock(hub_.mutex());
  const bool had = pending_;
  pending_ = false;
  return had;
}

bool TokenQueue::pending() const {
  MutexLock lock(hub_.mutex());
  return pending_;
}

bool StopSignal::close() {
  {
    MutexLock lock(hub_.mutex());
    if (closed_) return false;
    closed_ = true;
  }
  hub_.wakeAll();
  return true;
}

bool StopSignal::closed() const {
  MutexLock lock(hub_.mutex());
  return closed_;
}

void OneShotTimer::arm(Nanos after) {
  {
    MutexLock lock(hub_.mutex());
    due_ = fromNow(after);
  }
  // A waiter may be sleeping towards a later time, or with no timer at all.
  hub_.wakeAll();
}

void OneShotTimer::stop() {
  MutexLock lock(hub_.mutex());
  due_.reset();
}

bool OneShotTimer::readyLocked(MonoClock::time_point now) const {
  return due_ && now >= *due_;
}

const Waitable& waitFirst(WaitHub& hub, std::initializer_list<Waitable*> sources) {
  std::vector<Waitable*> ready;
  MutexLock lock(hub.mutex());
  // The lock is held from the checks until the sleep releases it, so no change in between is
  // missed. Each wake-up, even a spurious one, checks again.
  for (;;) {
    const auto now = MonoClock::now();
    std::optional<MonoClock::time_point> wakeAt;
    ready.clear();
    for (Waitable* source : sources) {
      source->assertOn(hub);
      if (source->readyLocked(now)) ready.push_back(source);
      const auto at = source->wakeAtLocked();
      // The earliest due time bounds the sleep: of timers due in 50 and 30 ms, the 30 wins.
      if (at && (!wakeAt || *at < *wakeAt)) wakeAt = at;
    }
    if (!ready.empty()) {
      Waitable& taken = *ready[hub.pick(ready.size())];
      taken.assertOn(hub);
      taken.takeLocked();
      return taken;
    }
    hub.sleep(wakeAt);
  }
}

}  // namespace kit
