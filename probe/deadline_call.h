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
#include "probe/resolver.h"

namespace dnslens {

template <typename T>
struct DeadlineCall {
  std::optional<T> value;  // the call's result, when it returned in time
  std::string reason;      // otherwise why not: reasonTimeout, reasonCanceled, or a start failure
};

// Runs one kind of blocking call that cannot be interrupted (getaddrinfo and the like) on
// long-lived helper threads, and waits for it until the caller's deadline. The helpers park
// between calls, so a call costs a hand-over instead of a new thread (and, with glibc, a new
// per-thread resolver state). A call that passes its deadline is abandoned and keeps its
// helper until it returns; the next call starts at once on another helper, up to `cap` calls
// in flight. Beyond the cap a call fails at once with reasonTimeout, so stuck calls cost at
// most `cap` threads and sockets. `call` must own everything it uses (capture by value),
// since it may finish after its caller has gone. A deadline already cancelled or expired
// starts nothing; a cancel during the wait is seen when the wait ends.
class CallLane {
 public:
  static constexpr int defaultCap = 4;
  explicit CallLane(int cap = defaultCap) : cap_(cap) {}

  template <typename Call>
  DeadlineCall<std::invoke_result_t<Call&>> run(const kit::Deadline& deadline, Call call) {
    using T = std::invoke_result_t<Call&>;
    if (deadline.cancelled()) return {std::nullopt, reasonCanceled};
    if (deadline.expired()) return {std::nullopt, reasonTimeout};

    // Every access below names the lane's lock through the call's slot, as the slot's
    // annotation does, so that the lock analysis can check it.
    const auto slot = std::make_shared<Slot<T>>(state_);
    kit::MutexLock lock(slot->lane->mu);
    if (slot->lane->inFlight == cap_) return {std::nullopt, reasonTimeout};
    if (slot->lane->helpers == slot->lane->inFlight) {
      if (auto failed = startHelper(slot->lane)) return {std::nullopt, std::move(*failed)};
    }
    ++slot->lane->inFlight;
    slot->lane->calls.push_back([slot, call = std::make_shared<Call>(std::move(call))] {
      T value = (*call)();
      kit::MutexLock done(slot->lane->mu);
      slot->value = std::move(value);
      --slot->lane->inFlight;
      slot->lane->returned.notifyAll();
    });
    slot->lane->called.notifyAll();
    const auto returned = [&]() REQUIRES(slot->lane->mu) { return slot->value.has_value(); };
    if (!slot->lane->returned.waitUntil(slot->lane->mu, deadline.due(), returned)) {
      return {std::nullopt, giveUpReason(deadline)};
    }
    return {std::move(slot->value), {}};
  }

 private:
  // Shared with the helpers, which outlive the lane.
  struct State {
    kit::Mutex mu;
    kit::CondVar called;                                     // a call was queued
    kit::CondVar returned;                                   // a call returned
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
    kit::MutexLock lock(state->mu);
    while (true) {
      while (state->calls.empty()) state->called.wait(state->mu);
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

  static std::string giveUpReason(const kit::Deadline& deadline) {
    return deadline.cancelled() ? reasonCanceled : reasonTimeout;
  }

  const int cap_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The call's own answer, or the reason it gave none in time.
template <typename Lookup>
Lookup answerOrReason(DeadlineCall<Lookup> got) {
  return got.value ? std::move(*got.value) : Lookup{{}, std::move(got.reason)};
}

}  // namespace dnslens
