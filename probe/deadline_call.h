#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "kit/deadline.h"
#include "kit/mutex.h"
#include "probe/resolver.h"

namespace dnslens {

template <typename T>
struct DeadlineCall {
  std::optional<T> value;  // the call's result, when it returned in time
  std::string reason;      // otherwise why not: reasonTimeout, reasonCanceled, or a start failure
};

// Runs one kind of blocking call that cannot be interrupted (getaddrinfo and the like) on a
// helper thread, one call at a time, and waits for it until the caller's deadline. A call
// that passes its deadline is abandoned but keeps the lane until it returns, so a call that
// never returns costs one thread and one socket, not one per probe: the next call waits for
// it within its own deadline, fails with reasonTimeout if it is still stuck, and so calls
// never overlap on the wire. `call` must own everything it uses (capture by value), since it
// may finish after its caller has gone. A deadline already cancelled or expired starts
// nothing; a cancel during the wait is seen when the wait ends.
class CallLane {
 public:
  template <typename Call>
  DeadlineCall<std::invoke_result_t<Call&>> run(const kit::Deadline& deadline, Call call) {
    using T = std::invoke_result_t<Call&>;
    if (deadline.cancelled()) return {std::nullopt, reasonCanceled};
    if (deadline.expired()) return {std::nullopt, reasonTimeout};

    kit::MutexLock lock(state_->mu);
    if (!state_->cv.waitUntil(state_->mu, deadline.due(),
                              [&]() REQUIRES(state_->mu) { return !state_->busy; })) {
      return {std::nullopt, giveUpReason(deadline)};
    }
    auto result = std::make_shared<std::optional<T>>();  // written under state_->mu
    state_->busy = true;
    try {
      std::thread([state = state_, result, call = std::move(call)]() mutable {
        T value = call();
        kit::MutexLock done(state->mu);
        *result = std::move(value);
        state->busy = false;
        state->cv.notifyAll();
      }).detach();
    } catch (const std::system_error& e) {
      state_->busy = false;
      return {std::nullopt, e.what()};
    }
    if (!state_->cv.waitUntil(state_->mu, deadline.due(), [&] { return result->has_value(); })) {
      return {std::nullopt, giveUpReason(deadline)};
    }
    return {std::move(*result), {}};
  }

 private:
  // Shared with the helper thread, which may outlive the lane.
  struct State {
    kit::Mutex mu;
    kit::CondVar cv;
    bool busy GUARDED_BY(mu) = false;  // a call is running, abandoned or not
  };

  static std::string giveUpReason(const kit::Deadline& deadline) {
    return deadline.cancelled() ? reasonCanceled : reasonTimeout;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The call's own answer, or the reason it gave none in time.
template <typename Lookup>
Lookup answerOrReason(DeadlineCall<Lookup> got) {
  return got.value ? std::move(*got.value) : Lookup{{}, std::move(got.reason)};
}

}  // namespace dnslens
