#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <random>

#include "kit/core/deadline.h"
#include "kit/core/mutex.h"

namespace kit {

// One mutex and condition variable shared by every source a single thread waits on, so that
// one sleep covers timers, token queues and a stop signal at once (no polling).
class WaitHub {
 public:
  WaitHub() = default;
  WaitHub(const WaitHub&) = delete;
  WaitHub& operator=(const WaitHub&) = delete;

  // The lock over the state of every source on this hub.
  Mutex& mutex() RETURN_CAPABILITY(mu_) { return mu_; }
  // Wakes every waiter, after a source became ready.
  void wakeAll() { cv_.notifyAll(); }
  // Lets the lock go until woken or until `at`, when given.
  void sleep(std::optional<MonoClock::time_point> at) REQUIRES(mu_);
  // A uniformly random index below `n`, which is not zero.
  std::size_t pick(std::size_t n) REQUIRES(mu_);

 private:
  Mutex mu_;
  CondVar cv_{mu_};
  std::minstd_rand pick_ GUARDED_BY(mu_){std::random_device{}()};
};

// Something waitFirst can wait on; its state is guarded by its hub's lock.
class Waitable {
 public:
  explicit Waitable(WaitHub& hub) : hub_(hub) {}
  virtual ~Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // For a caller that holds `hub`'s lock: this source's is the same, or the process ends.
  void assertOn(const WaitHub& hub) const ASSERT_CAPABILITY(hub_.mutex());
  virtual bool readyLocked(MonoClock::time_point now) const REQUIRES(hub_.mutex()) = 0;
  virtual void takeLocked() REQUIRES(hub_.mutex()) = 0;
  // When this source becomes ready by itself (a timer), the time it does.
  virtual std::optional<MonoClock::time_point> wakeAtLocked() const REQUIRES(hub_.mutex()) {
    return std::nullopt;
  }

 protected:
  WaitHub& hub_;
};

// A queue of data-less tokens with capacity 1. send never waits: a token sent while one is
// pending is dropped, so bursts collapse into one request. Safe from any thread.
class TokenQueue final : public Waitable {
 public:
  using Waitable::Waitable;
  bool trySend();  // false when the token was dropped
  bool tryTake();  // false when none was pending
  bool pending() const;

 private:
  bool readyLocked(MonoClock::time_point) const override REQUIRES(hub_.mutex()) { return pending_; }
  void takeLocked() override REQUIRES(hub_.mutex()) { pending_ = false; }
  bool pending_ GUARDED_BY(hub_.mutex()) = false;
};

// A capacity-0 channel that is never sent on, only closed; once closed it stays ready.
class StopSignal final : public Waitable {
 public:
  using Waitable::Waitable;
  bool close();  // true only for the call that closed it
  bool closed() const;

 private:
  bool readyLocked(MonoClock::time_point) const override REQUIRES(hub_.mutex()) { return closed_; }
  void takeLocked() override REQUIRES(hub_.mutex()) {}
  bool closed_ GUARDED_BY(hub_.mutex()) = false;
};

// A one-shot timer that can be stopped; ready from its due time until taken or stopped.
class OneShotTimer final : public Waitable {
 public:
  using Waitable::Waitable;
  void arm(Nanos after);  // replaces any earlier arming
  void stop();

 private:
  bool readyLocked(MonoClock::time_point now) const override REQUIRES(hub_.mutex());
  void takeLocked() override REQUIRES(hub_.mutex()) { due_.reset(); }
  std::optional<MonoClock::time_point> wakeAtLocked() const override REQUIRES(hub_.mutex()) {
    return due_;
  }
  std::optional<MonoClock::time_point> due_ GUARDED_BY(hub_.mutex());
};

// Sleeps until at least one source is ready, takes one of the ready ones (no fixed priority:
// picked at random) and returns it. The others stay pending. Every source sits on `hub`.
const Waitable& waitFirst(WaitHub& hub, std::initializer_list<Waitable*> sources);

}  // namespace kit
