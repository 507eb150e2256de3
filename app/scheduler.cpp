#include "app/scheduler.h"

namespace dnslens {

void runSchedule(const ScheduleSources& s, const std::function<kit::Nanos()>& interval,
                 const std::function<void()>& cycle) {
  kit::OneShotTimer timer(s.hub);
  cycle();
  while (true) {
    timer.arm(interval());
    const kit::Waitable& taken =
        kit::waitFirst(s.hub, {&timer, &s.reconfigCh, &s.manualCh, &s.stopCh});
    if (&taken == &timer) {
      cycle();
    } else if (&taken == &s.reconfigCh) {
      timer.stop();  // armed again for the new interval on the next pass
    } else if (&taken == &s.manualCh) {
      timer.stop();
      cycle();
    } else if (&taken == &s.stopCh) {
      timer.stop();
      return;
    }
  }
}

}  // namespace dnslens
