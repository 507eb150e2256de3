#include "app/scheduler.h"

namespace dnslens {

void runSchedule(const scheduleSources& s, const std::function<kit::Nanos()>& interval,
                 const std::function<void()>& cycle) {
  enum { timerFired, intervalChanged, manualRefresh, stopped };
  kit::OneShotTimer timer(s.hub);
  cycle();
  while (true) {
    timer.arm(interval());
    switch (kit::waitFirst(s.hub, {&timer, &s.reconfigCh, &s.manualCh, &s.stopCh})) {
      case timerFired:
        cycle();
        break;
      case intervalChanged:
        timer.stop();
        break;
      case manualRefresh:
        timer.stop();
        cycle();
        break;
      case stopped:
        timer.stop();
        return;
    }
  }
}

}  // namespace dnslens
