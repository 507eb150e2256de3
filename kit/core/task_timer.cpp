/*
 * Passes each task with its due time to one worker, ended by stop().
 */
#include "kit/core/task_timer.h"

#include <utility>

namespace kit {

void ThreadTaskTimer::runAt(MonoClock::time_point due, std::function<void()> task) {
  worker_.submitAt(due, std::move(task));
}

void ThreadTaskTimer::stop() {
  worker_.stop();
}

}  // namespace kit
