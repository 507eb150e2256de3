#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "kit/deadline.h"
#include "probe/resolver.h"

namespace dnslens {

template <typename T>
struct deadlineCall {
  std::optional<T> value;  // the call's result, when it returned in time
  std::string reason;      // otherwise why not: reasonTimeout, reasonCanceled, or a start failure
};

// Runs a blocking call that cannot be interrupted (getaddrinfo and the like) on a detached
// thread and waits for it until `deadline`. When the deadline passes first the caller walks
// away and the call finishes on its own, writing only into state it shares with nobody but
// this function; so `call` must own everything it uses (capture by value). A deadline already
// cancelled or expired starts no thread. A cancel during the wait is seen when the wait ends.
template <typename Call>
deadlineCall<std::invoke_result_t<Call&>> callWithDeadline(const kit::Deadline& deadline,
                                                           Call call) {
  using T = std::invoke_result_t<Call&>;
  struct shared {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> result;  // guarded by mu
  };
  if (deadline.cancelled()) return {std::nullopt, reasonCanceled};
  if (deadline.expired()) return {std::nullopt, reasonTimeout};

  auto state = std::make_shared<shared>();
  try {
    std::thread([state, call = std::move(call)]() mutable {
      T value = call();
      std::lock_guard lock(state->mu);
      state->result = std::move(value);
      state->cv.notify_one();
    }).detach();
  } catch (const std::system_error& e) {
    return {std::nullopt, e.what()};
  }

  std::unique_lock lock(state->mu);
  if (!state->cv.wait_until(lock, deadline.due(), [&] { return state->result.has_value(); })) {
    return {std::nullopt, deadline.cancelled() ? reasonCanceled : reasonTimeout};
  }
  return {std::move(state->result), {}};
}

}  // namespace dnslens
