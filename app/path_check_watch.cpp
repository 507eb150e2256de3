#include "app/path_check_watch.h"

#include <algorithm>
#include <iterator>

namespace dnslens {
namespace {

// A notice names this many checks at most, then how many more turned.
constexpr std::size_t noticeLineLimit = 3;

bool anyIntercepted(const std::vector<TurnedCheck>& turned) {
  return std::any_of(turned.begin(), turned.end(),
                     [](const TurnedCheck& turn) { return turn.intercepted; });
}

}  // namespace

void CheckAlarms::note(const std::string& check, bool bad, TurnedCheck turn,
                       std::vector<TurnedCheck>& turned) {
  const auto known = bad_.find(check);
  if (bad && (known == bad_.end() || !known->second)) turned.push_back(std::move(turn));
  bad_[check] = bad;
}

std::vector<TurnedCheck> CheckAlarms::after(const PathReport& report) {
  std::vector<TurnedCheck> turned;
  if (report.configured) {
    note("configured", report.configured->intercepted, {true, configuredLine(*report.configured)},
         turned);
  }
  for (const auto& direct : report.direct) {
    if (direct.verdict == Verdict::own || direct.verdict == Verdict::intercepted)
      note(direct.server, direct.verdict == Verdict::intercepted, {true, directLine(direct)},
           turned);
  }
  if (report.subnet && report.subnet->parsed)
    note("subnet", subnetExposed(*report.subnet), {false, subnetLine(*report.subnet)}, turned);
  return turned;
}

Notice checksNotice(const std::vector<TurnedCheck>& turned) {
  Notice notice;
  notice.summary = anyIntercepted(turned) ? "Something on the network answers DNS"
                                          : "Your resolver forwards your subnet";
  for (std::size_t i = 0; i < turned.size() && i < noticeLineLimit; ++i)
    notice.body += (i == 0 ? "" : "\n") + turned[i].line;
  if (turned.size() > noticeLineLimit)
    notice.body += "\nand " + std::to_string(turned.size() - noticeLineLimit) + " more";
  return notice;
}

void CheckNotices::turned(const std::vector<TurnedCheck>& turned) {
  kit::MutexLock lock(mu_);
  untold_.insert(untold_.end(), turned.begin(), turned.end());
}

std::optional<Notice> CheckNotices::compose(bool intercepted) {
  std::vector<TurnedCheck> told;
  {
    kit::MutexLock lock(mu_);
    const auto ofKind = [intercepted](const TurnedCheck& turn) {
      return turn.intercepted == intercepted;
    };
    std::copy_if(untold_.begin(), untold_.end(), std::back_inserter(told), ofKind);
    std::erase_if(untold_, ofKind);
  }
  if (told.empty()) return std::nullopt;
  return checksNotice(told);
}

PathCheckWatch::PathCheckWatch(Run run, std::function<void()> learned,
                               std::function<void(const std::vector<TurnedCheck>&)> turned)
    : run_(std::move(run)), learned_(std::move(learned)), turned_(std::move(turned)) {}

void PathCheckWatch::submit(PathCheckInput input) {
  worker_.submit([this, input = std::move(input)] { runRound(input); });
}

std::vector<std::string> PathCheckWatch::lines() const {
  kit::MutexLock lock(mu_);
  return lines_;
}

void PathCheckWatch::runRound(const PathCheckInput& input) {
  const PathReport report = run_(input);
  {
    kit::MutexLock lock(mu_);
    lines_ = checkLines(report);
  }
  learned_();
  const auto turned = alarms_.after(report);
  if (!turned.empty()) turned_(turned);
}

}  // namespace dnslens
