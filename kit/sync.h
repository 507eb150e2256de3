#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <random>

#include "kit/deadline.h"

namespace kit {

class Waitable;

// One mutex and condition variable shared by every source a single thread waits on, so that
// one sleep covers timers, token queues and a stop signal at once (no polling).
class WaitHub {
 public:
  WaitHub() = default;
  WaitHub(const WaitHub&) = delete;
  WaitHub& operator=(const WaitHub&) = delete;

 private:
  friend class Waitable;
  friend class TokenQueue;
  friend class StopSignal;
  friend class OneShotTimer;
  friend int waitFirst(WaitHub&, std::initializer_list<Waitable*>);
  std::mutex mu_;
  std::condition_variable cv_;
  std::minstd_rand pick_{std::random_device{}()};
};

// Something waitFirst can wait on. The `Locked` methods run with the hub's mutex held.
class Waitable {
 public:
  explicit Waitable(WaitHub& hub) : hub_(hub) {}
  virtual ~Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

 protected:
  friend int waitFirst(WaitHub&, std::initializer_list<Waitable*>);
  virtual bool readyLocked(MonoClock::time_point now) const = 0;
  virtual void takeLocked() = 0;
  // When this source becomes ready by itself (a timer), the time it does.
  virtual std::optional<MonoClock::time_point> wakeAtLocked() const { return std::nullopt; }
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
  bool readyLocked(MonoClock::time_point) const override { return pending_; }
  void takeLocked() override { pending_ = false; }
  bool pending_ = false;
};

// A capacity-0 channel that is never sent on, only closed; once closed it stays ready.
class StopSignal final : public Waitable {
 public:
  using Waitable::Waitable;
  bool close();  // true only for the call that closed it
  bool closed() const;

 private:
  bool readyLocked(MonoClock::time_point) const override { return closed_; }
  void takeLocked() override {}
  bool closed_ = false;
};

// A one-shot timer that can be stopped; ready from its due time until taken or stopped.
class OneShotTimer final : public Waitable {
 public:
  using Waitable::Waitable;
  void arm(Nanos after);  // replaces any earlier arming
  void stop();

 private:
  bool readyLocked(MonoClock::time_point now) const override;
  void takeLocked() override { due_.reset(); }
  std::optional<MonoClock::time_point> wakeAtLocked() const override { return due_; }
  std::optional<MonoClock::time_point> due_;
};

// Sleeps until at least one source is ready, takes one of the ready ones (no fixed priority:
// picked at random) and returns its position in `sources`. The others stay pending.
int waitFirst(WaitHub& hub, std::initializer_list<Waitable*> sources);

}  // namespace kit
