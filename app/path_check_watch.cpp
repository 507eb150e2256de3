#include "app/path_check_watch.h"

#include <algorithm>
#include <iterator>

#include "app/check_text.h"

namespace dnslens {
namespace {

// A notice names this many checks at most, then how many more turned.
constexpr std::size_t noticeLineLimit = 3;

const char* summaryOf(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::interception:
      return "Something on the network answers DNS";
    case NoticeKind::validationLost:
      return "Your DNS answers are no longer validated";
    case NoticeKind::encryptionLost:
      return "Your DNS no longer travels encrypted";
    case NoticeKind::clientSubnet:
    case NoticeKind::networkChange:
      break;
  }
  return "Your resolver forwards your subnet";
}

// The most serious kind among `turned`.
NoticeKind gravest(const std::vector<TurnedCheck>& turned) {
  for (const NoticeKind kind : checkNoticeKinds) {
    if (std::any_of(turned.begin(), turned.end(),
                    [kind](const TurnedCheck& turn) { return turn.kind == kind; }))
      return kind;
  }
  return NoticeKind::clientSubnet;
}

}  // namespace

void CheckAlarms::note(const std::string& check, bool bad, bool badAtFirst, TurnedCheck turn,
                       std::vector<TurnedCheck>& turned) {
  const auto known = bad_.find(check);
  if (bad && (known == bad_.end() ? badAtFirst : !known->second)) {
    turnedBad_.insert_or_assign(check, turn);
    turned.push_back(std::move(turn));
  } else if (!bad) {
    if (auto raised = turnedBad_.extract(check)) {
      raised.mapped().cleared = true;
      turned.push_back(std::move(raised.mapped()));
    }
  }
  bad_[check] = bad;
}

std::vector<TurnedCheck> CheckAlarms::after(const PathReport& report) {
  std::vector<TurnedCheck> turned;
  if (report.configured) {
    note("configured", report.configured->intercepted, true,
         {NoticeKind::interception, configuredLine(*report.configured)}, turned);
  }
  for (const auto& direct : report.direct) {
    if (direct.verdict == Verdict::own || direct.verdict == Verdict::intercepted)
      note(direct.server, direct.verdict == Verdict::intercepted, true,
           {NoticeKind::interception, directLine(direct)}, turned);
  }
  if (report.subnet && report.subnet->parsed)
    note("subnet", subnetExposed(*report.subnet), true,
         {NoticeKind::clientSubnet, subnetLine(*report.subnet)}, turned);
  if (report.dnssec && report.dnssec->verdict != DnssecVerdict::cantTell)
    note("dnssec", report.dnssec->verdict == DnssecVerdict::notValidated, false,
         {NoticeKind::validationLost, dnssecLine(report, *report.dnssec)}, turned);
  if (report.system && report.system->transport.transport != Transport::unknown) {
    if (auto line = transportLine(*report.system))
      note("transport", report.system->transport.transport == Transport::plain, false,
           {NoticeKind::encryptionLost, std::move(*line)}, turned);
  }
  return turned;
}

Notice checksNotice(const std::vector<TurnedCheck>& turned) {
  Notice notice;
  notice.summary = summaryOf(gravest(turned));
  for (std::size_t i = 0; i < turned.size() && i < noticeLineLimit; ++i)
    notice.body += (i == 0 ? "" : "\n") + turned[i].line;
  if (turned.size() > noticeLineLimit)
    notice.body += "\nand " + std::to_string(turned.size() - noticeLineLimit) + " more";
  return notice;
}

void CheckNotices::turned(const std::vector<TurnedCheck>& turned) {
  kit::MutexLock lock(mu_);
  for (TurnedCheck turn : turned) {
    if (!turn.cleared) {
      untold_.push_back(std::move(turn));
      continue;
    }
    turn.cleared = false;
    std::erase(untold_, turn);  // what a notice would tell holds no more
  }
}

std::optional<Notice> CheckNotices::compose(NoticeKind kind) {
  std::vector<TurnedCheck> told;
  {
    kit::MutexLock lock(mu_);
    const auto ofKind = [kind](const TurnedCheck& turn) { return turn.kind == kind; };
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
