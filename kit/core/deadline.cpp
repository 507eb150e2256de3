#include "kit/core/deadline.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace kit {

static_assert(std::is_same_v<MonoClock::duration, Nanos>);

MonoClock::time_point fromNow(Nanos after) {
  const auto now = MonoClock::now();
  if (after > Nanos::zero() && now > MonoClock::time_point::max() - after) {
    return MonoClock::time_point::max();
  }
  if (after < Nanos::zero() && now < MonoClock::time_point::min() - after) {
    return MonoClock::time_point::min();
  }
  return now + after;
}

struct Deadline::State {
  State(MonoClock::time_point dueAt, std::shared_ptr<const State> parentState)
      : due(dueAt), parent(std::move(parentState)) {}

  const MonoClock::time_point due;
  const std::shared_ptr<const State> parent;  // consulted for cancellation only
  mutable std::atomic<bool> cancelled{false};
};

Deadline::Deadline(std::shared_ptr<const State> state) : state_(std::move(state)) {}

Deadline Deadline::after(Nanos after) {
  return Deadline(std::make_shared<const State>(fromNow(after), nullptr));
}

Deadline Deadline::child(Nanos after) const {
  return Deadline(std::make_shared<const State>(std::min(fromNow(after), state_->due), state_));
}

MonoClock::time_point Deadline::due() const {
  return state_->due;
}

bool Deadline::expired() const {
  return MonoClock::now() >= state_->due;
}

Nanos Deadline::remaining() const {
  const auto now = MonoClock::now();
  return now >= state_->due ? Nanos::zero() : state_->due - now;
}

void Deadline::cancel() const {
  state_->cancelled.store(true);
}

bool Deadline::cancelled() const {
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->cancelled.load()) return true;
  }
  return false;
}

}  // namespace kit
