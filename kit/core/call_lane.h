#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "kit/core/deadline.h"
#include "kit/core/mutex.h"

namespace kit {

// Why a call on a lane gave no value.
enum class CallMiss {
  timedOut,   // the deadline passed first, or the lane was full
  cancelled,  // the deadline was cancelled
  noThread,   // the system gave no thread for it
};

template <typename T>
struct DeadlineCall {
  std::optional<T> value;              // the call's result, when it returned in time
  CallMiss miss = CallMiss::timedOut;  // otherwise why not
  std::string systemReason;            // for noThread: the system's own words
};

// Runs one kind of blocking call that cannot be interrupted (getaddrinfo and the like) on
// long-lived helper threads, and waits for it until the caller's deadline. The helpers park
// between calls, so a call costs a hand-over instead of a new thread (and, with glibc, a new
// per-thread resolver state). A call that passes its deadline is abandoned and keeps its
// helper until it returns; the next call starts at once on another helper, up to `cap` calls
// in flight. Beyond the cap a call fails at once as timed out, so stuck calls cost at
// most `cap` threads and sockets. `call` must own everything it uses (capture by value),
// since it may finish after its caller has gone. A deadline already cancelled or expired
// starts nothing; a cancel during the wait is seen when the wait ends.
class CallLane {
 public:
  static constexpr int defaultCap = 4;
  explicit CallLane(int cap = defaultCap) : cap_(cap) {}

  template <typename Call>
  DeadlineCall<std::invoke_result_t<Call&>> run(const Deadline& deadline, Call call) {
    using T = std::invoke_result_t<Call&>;
    if (deadline.cancelled()) return {std::nullopt, CallMiss::cancelled, {}};
    if (deadline.expired()) return {std::nullopt, CallMiss::timedOut, {}};

    // Every access below names the lane's lock through the call's slot, as the slot's
    // annotation does, so that the lock analysis can check it.
    const auto slot = std::make_shared<Slot<T>>(state_);
    MutexLock lock(slot->lane->mu);
    if (slot->lane->inFlight == cap_) return {std::nullopt, CallMiss::timedOut, {}};
    if (slot->lane->helpers == slot->lane->inFlight) {
      if (auto failed = startHelper(slot->lane))
        return {std::nullopt, CallMiss::noThread, std::move(*failed)};
    }
    ++slot->lane->inFlight;
    slot->lane->calls.push_back([slot, call = std::make_shared<Call>(std::move(call))] {
      T value = (*call)();
      MutexLock done(slot->lane->mu);
      slot->value = std::move(value);
      --slot->lane->inFlight;
      slot->lane->returned.notifyAll();
    });
    slot->lane->called.notifyAll();
    const auto returned = [&]() REQUIRES(slot->lane->mu) { return slot->value.has_value(); };
    if (!slot->lane->returned.waitUntil(deadline.due(), returned)) {
      return {std::nullopt, deadline.cancelled() ? CallMiss::cancelled : CallMiss::timedOut, {}};
    }
    return {std::move(slot->value), {}, {}};
  }

 private:
  // Shared with the helpers, which outlive the lane.
  struct State {
    Mutex mu;
    CondVar called{mu};                                      // a call was queued
    CondVar returned{mu};                                    // a call returned
    std::deque<std::function<void()>> calls GUARDED_BY(mu);  // handed over, not yet taken
    int inFlight GUARDED_BY(mu) = 0;  // queued or running, abandoned or not, until it returns
    int helpers GUARDED_BY(mu) = 0;   // never more than the cap
  };

  // Where one call's helper leaves its result, under the lane's lock.
  template <typename T>
  struct Slot {
    explicit Slot(std::shared_ptr<State> state) : lane(std::move(state)) {}
    const std::shared_ptr<State> lane;
    std::optional<T> value GUARDED_BY(lane->mu);
  };

  // Takes calls one after another, for the life of the process.
  static void serve(const std::shared_ptr<State>& state) {
    MutexLock lock(state->mu);
    while (true) {
      while (state->calls.empty()) state->called.wait();
      std::function<void()> call = std::move(state->calls.front());
      state->calls.pop_front();
      lock.unlock();
      call();
      call = nullptr;  // what it captured goes on this thread, before it parks
      lock.lock();
    }
  }

  // One more helper; the reason when the system gives no thread.
  static std::optional<std::string> startHelper(const std::shared_ptr<State>& state)
      REQUIRES(state->mu) {
    try {
      std::thread([state] { serve(state); }).detach();
    } catch (const std::system_error& e) {
      return e.what();
    }
    ++state->helpers;
    return std::nullopt;
  }

  const int cap_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kit
