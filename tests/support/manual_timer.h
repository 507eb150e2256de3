#pragma once

#include <functional>
#include <optional>

#include "kit/core/task_timer.h"

// A clock the test moves by hand; a task comes due when the clock passes its time and runs on
// the test's own thread.
struct ManualClock {
  kit::MonoClock::time_point now{};
  std::optional<kit::MonoClock::time_point> due;
  std::function<void()> task;

  void advance(std::chrono::milliseconds by) {
    now += by;
    if (due && now >= *due) {
      due.reset();
      std::exchange(task, nullptr)();
    }
  }
};

class ManualTimer final : public kit::TaskTimer {
 public:
  explicit ManualTimer(ManualClock& clock) : clock_(clock) {}
  kit::MonoClock::time_point now() const override { return clock_.now; }
  void runAt(kit::MonoClock::time_point due, std::function<void()> task) override {
    clock_.due = due;
    clock_.task = std::move(task);
  }
  void stop() override {
    clock_.due.reset();
    clock_.task = nullptr;
  }

 private:
  ManualClock& clock_;
};
