/*
 * Lets one thread sleep on several sources at once through the hub's single mutex and condition
 * variable. Senders change their flag or due time under that mutex, then notify; waitFirst checks
 * its sources under the same mutex, so no change slips in between its check and its sleep.
 */
#include "kit/sync.h"

#include <vector>

namespace kit {

bool TokenQueue::trySend() {
  {
    std::lock_guard lock(hub_.mu_);
    // No notification is needed here: the token already pending was announced when it was sent.
    if (pending_) return false;
    pending_ = true;
  }
  hub_.cv_.notify_all();
  return true;
}

bool TokenQueue::tryTake() {
  std::lock_guard lock(hub_.mu_);
  const bool had = pending_;
  pending_ = false;
  return had;
}

bool TokenQueue::pending() const {
  std::lock_guard lock(hub_.mu_);
  return pending_;
}

bool StopSignal::close() {
  {
    std::lock_guard lock(hub_.mu_);
    if (closed_) return false;
    closed_ = true;
  }
  hub_.cv_.notify_all();
  return true;
}

bool StopSignal::closed() const {
  std::lock_guard lock(hub_.mu_);
  return closed_;
}

void OneShotTimer::arm(Nanos after) {
  {
    std::lock_guard lock(hub_.mu_);
    due_ = fromNow(after);
  }
  // A waiter may be sleeping towards a later time, or with no timer at all.
  hub_.cv_.notify_all();
}

// Needs no notification: a waiter that wakes at the old time finds nothing ready and sleeps again.
void OneShotTimer::stop() {
  std::lock_guard lock(hub_.mu_);
  due_.reset();
}

bool OneShotTimer::readyLocked(MonoClock::time_point now) const {
  return due_ && now >= *due_;
}

int waitFirst(WaitHub& hub, std::initializer_list<Waitable*> sources) {
  std::vector<int> ready;
  std::unique_lock lock(hub.mu_);
  for (;;) {
    // One reading of the clock serves the whole pass, so timers are judged against the same
    // moment.
    const auto now = MonoClock::now();
    std::optional<MonoClock::time_point> wakeAt;
    ready.clear();
    for (int i = 0; i < static_cast<int>(sources.size()); ++i) {
      const Waitable* source = sources.begin()[i];
      if (source->readyLocked(now)) ready.push_back(i);
      const auto at = source->wakeAtLocked();
      if (at && (!wakeAt || *at < *wakeAt)) wakeAt = at;
    }
    if (!ready.empty()) {
      // If sources 0 and 2 are ready, each is picked half the time, so a busy source cannot starve
      // the other.
      const int taken =
          ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(hub.pick_)];
      sources.begin()[taken]->takeLocked();
      return taken;
    }
    // Sleeps no longer than the earliest due time. Early or spurious wake-ups are harmless, as the
    // loop checks everything again.
    if (wakeAt) {
      hub.cv_.wait_until(lock, *wakeAt);
    } else {
      hub.cv_.wait(lock);
    }
  }
}

}  // namespace kit
