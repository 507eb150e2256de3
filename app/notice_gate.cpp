#include "app/notice_gate.h"

#include <utility>

namespace dnslens {

NoticeGate::NoticeGate(std::shared_ptr<kit::TaskTimer> timer, Show show)
    : timer_(std::move(timer)), show_(std::move(show)) {}

// The timer's task uses the lanes: it ends before they go.
NoticeGate::~NoticeGate() {
  timer_->stop();
}

void NoticeGate::changed(NoticeKind kind, Compose compose) {
  kit::MutexLock lock(mu_);
  Lane& lane = lanes_[kind];
  if (timer_->now() < lane.quietUntil) {
    lane.waiting = std::move(compose);
    arm();
    return;
  }
  lane.waiting = nullptr;  // this change tells everything since
  tell(kind, lane, compose);
}

void NoticeGate::tell(NoticeKind kind, Lane& lane, const Compose& compose) {
  const std::optional<Notice> notice = compose();
  if (!notice) return;  // nothing shown: the next change may be told at once
  lane.quietUntil = timer_->now() + spacing;
  show_(kind, *notice);
}

void NoticeGate::tellDue() {
  kit::MutexLock lock(mu_);
  const auto now = timer_->now();
  for (auto& [kind, lane] : lanes_) {
    if (lane.waiting && now >= lane.quietUntil)
      tell(kind, lane, std::exchange(lane.waiting, nullptr));
  }
  arm();
}

// The timer holds one task: the one for the earliest lane waiting.
void NoticeGate::arm() {
  std::optional<kit::MonoClock::time_point> next;
  for (const auto& [kind, lane] : lanes_) {
    if (lane.waiting && (!next || lane.quietUntil < *next)) next = lane.quietUntil;
  }
  if (next) timer_->runAt(*next, [this] { tellDue(); });
}

}  // namespace dnslens
