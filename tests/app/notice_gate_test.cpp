#include "app/notice_gate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/manual_timer.h"

namespace dnslens {
namespace {

using namespace std::chrono_literals;

// A kind the path checks will bring; any value other than the network change's.
constexpr auto otherKind = static_cast<NoticeKind>(1);

// A state per kind, told as "<kind>: <told> -> <now>" when the two differ.
class Sources {
 public:
  NoticeGate::Compose composer(NoticeKind kind, std::string name, std::string now) {
    State& state = states_[kind];
    state.now = std::move(now);
    return [&state, name]() -> std::optional<Notice> {
      if (state.now == state.told) return std::nullopt;
      Notice notice{name, state.told + " -> " + state.now};
      state.told = state.now;
      return notice;
    };
  }

 private:
  struct State {
    std::string told = "A";
    std::string now = "A";
  };
  std::map<NoticeKind, State> states_;
};

TEST(NoticeGate, TellsAKindAtMostOnceAMinuteWithEverythingThatChangedMeanwhile) {
  struct Step {
    int second;  // the clock moves to it first
    NoticeKind kind;
    const char* now;  // the kind's state changes to it; none: only the clock moves
    std::vector<std::string> shown;
  };
  const NoticeKind net = NoticeKind::networkChange;
  const std::vector<Step> steps = {
      {0, net, "B", {"net|A -> B"}},            // the first change: at once
      {10, net, "C", {}},                       // within the minute: it waits
      {20, net, "D", {}},                       // and is replaced by a later one
      {59, net, nullptr, {}},                   // not before the minute has passed
      {60, net, nullptr, {"net|B -> D"}},       // the net change since the last notice
      {70, net, "C", {}},                       // the minute runs from the last notice
      {80, net, "D", {}},                       // back to what was told
      {120, net, nullptr, {}},                  // nothing to tell
      {121, net, "E", {"net|D -> E"}},          // nothing shown for a minute: at once
      {125, otherKind, "X", {"other|A -> X"}},  // another kind has minutes of its own
      {130, otherKind, "Y", {}},
      {140, net, "F", {}},
      {181, net, nullptr, {"net|E -> F"}},
      {185, net, nullptr, {"other|X -> Y"}},
      {400, net, nullptr, {}},  // nothing waits any more
  };
  ManualClock clock;
  std::vector<std::string> shown;  // the test's thread only: the manual timer runs tasks on it
  Sources sources;
  NoticeGate gate(std::make_shared<ManualTimer>(clock), [&](NoticeKind, const Notice& notice) {
    shown.push_back(notice.summary + "|" + notice.body);
  });
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "second " << step.second);
    shown.clear();
    clock.advance(std::chrono::seconds(step.second) -
                  std::chrono::duration_cast<std::chrono::seconds>(clock.now.time_since_epoch()));
    if (step.now) {
      gate.changed(step.kind,
                   sources.composer(step.kind, step.kind == net ? "net" : "other", step.now));
    }
    EXPECT_EQ(shown, step.shown);
  }
}

// Two kinds due at once each reach the desktop as their own kind's notice, so that neither
// takes the other's place there.
TEST(NoticeGate, KindsDueAtOnceAreEachShownAsTheirKind) {
  ManualClock clock;
  std::vector<std::pair<NoticeKind, std::string>> shown;
  Sources sources;
  NoticeGate gate(std::make_shared<ManualTimer>(clock),
                  [&](NoticeKind kind, const Notice& n) { shown.emplace_back(kind, n.summary); });
  gate.changed(NoticeKind::interception, sources.composer(NoticeKind::interception, "ic", "B"));
  gate.changed(NoticeKind::clientSubnet, sources.composer(NoticeKind::clientSubnet, "cs", "B"));
  const std::vector<std::pair<NoticeKind, std::string>> both = {{NoticeKind::interception, "ic"},
                                                                {NoticeKind::clientSubnet, "cs"}};
  EXPECT_EQ(shown, both);
}

}  // namespace
}  // namespace dnslens
