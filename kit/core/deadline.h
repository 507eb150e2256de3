#pragma once

#include <chrono>
#include <memory>

namespace kit {

using Nanos = std::chrono::nanoseconds;  // signed 64-bit nanoseconds
using MonoClock = std::chrono::steady_clock;

// Now plus `after`, held at the clock's limits instead of overflowing (a stored interval can be
// as large as the nanosecond count allows).
MonoClock::time_point fromNow(Nanos after);

// A point on the monotonic clock after which work under it gives up, plus a cancel flag.
// A child ends at the earlier of its own time and its parent's, and is cancelled with it.
// Cheap to copy; copies share the cancel flag. Safe to read from any thread.
class Deadline {
 public:
  // A fresh deadline `after` from now, with no parent.
  static Deadline after(Nanos after);

  // A child ending `after` from now, or at this deadline if that comes first.
  Deadline child(Nanos after) const;

  MonoClock::time_point due() const;
  bool expired() const;
  Nanos remaining() const;  // zero once expired

  void cancel() const;
  bool cancelled() const;

 private:
  struct State;
  explicit Deadline(std::shared_ptr<const State> state);
  std::shared_ptr<const State> state_;
};

}  // namespace kit
