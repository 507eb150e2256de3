#pragma once

#include <functional>

#include "kit/core/deadline.h"
#include "kit/core/sync.h"

namespace dnslens {

struct ScheduleSources {
  kit::WaitHub& hub;
  kit::TokenQueue& manualCh;
  kit::TokenQueue& reconfigCh;
  kit::StopSignal& stopCh;
};

// Runs `cycle` at once, then waits for the first of: the interval timer (a cycle), an
// interval change (re-arm only), a manual request (a cycle), stop (return). The timer is armed
// after each cycle, so the interval counts from the end of one cycle to the start of the next.
void runSchedule(const ScheduleSources& sources, const std::function<kit::Nanos()>& interval,
                 const std::function<void()>& cycle);

}  // namespace dnslens
