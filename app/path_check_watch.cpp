#include "app/path_check_watch.h"

#include <algorithm>
#include <iterator>

#include "app/bypass_text.h"

namespace dnslens {

namespace {

// The notice a traffic verdict raises; none for a good one.
std::optional<NoticeKind> trafficNotice(TrafficVerdict verdict) {
  if (verdict == TrafficVerdict::dnsBypassesVpn) return NoticeKind::dnsBypass;
  if (verdict == TrafficVerdict::ipv6BypassesVpn) return NoticeKind::ipv6Bypass;
  return std::nullopt;
}

// One round is not evidence of interception: a stray answer must not raise it.
int roundsToTurn(NoticeKind kind) {
  return kind == NoticeKind::interception ? 2 : 1;
}

bool nonexistentRewritten(NonexistentVerdict verdict) {
  return verdict == NonexistentVerdict::rewritten || verdict == NonexistentVerdict::inPath;
}

// Whether a verdict on names that do not exist says either way.
bool nonexistentTells(NonexistentVerdict verdict) {
  return verdict == NonexistentVerdict::honest || nonexistentRewritten(verdict);
}

}  // namespace

void CheckAlarms::note(const CheckId& id, bool bad, bool badAtFirst, TurnedCheck turn,
                       std::vector<TurnedCheck>& turned) {
  turn.id = id;
  Told& told = told_[id];
  if (!bad) {
    told = {true, 0, false};
    if (auto raised = turnedBad_.extract(id)) {
      raised.mapped().cleared = true;
      turned.push_back(std::move(raised.mapped()));
    }
    return;
  }
  ++told.badInARow;
  told.unconfirmed = told.badInARow < roundsToTurn(turn.kind);
  if (told.badInARow == roundsToTurn(turn.kind) && (badAtFirst || told.everGood)) {
    turnedBad_.insert_or_assign(id, turn);
    turned.push_back(std::move(turn));
  }
}

std::vector<TurnedCheck> CheckAlarms::after(const PathReport& report) {
  std::vector<TurnedCheck> turned;
  if (report.configured) {
    note({Check::configured, ""}, report.configured->intercepted, true,
         {NoticeKind::interception, *report.configured}, turned);
  }
  for (const auto& direct : report.direct) {
    if (direct.verdict == Verdict::own || direct.verdict == Verdict::intercepted)
      note({Check::direct, direct.server}, direct.verdict == Verdict::intercepted, true,
           {NoticeKind::interception, direct}, turned);
  }
  if (report.subnet && report.subnet->parsed)
    note({Check::subnet, ""}, subnetExposed(*report.subnet), true,
         {NoticeKind::clientSubnet, *report.subnet}, turned);
  if (report.dnssec && report.dnssec->verdict != DnssecVerdict::cantTell) {
    const std::optional<bool> stub = report.system ? report.system->stubValidates : std::nullopt;
    note({Check::dnssec, ""}, report.dnssec->verdict == DnssecVerdict::notValidated, false,
         {NoticeKind::validationLost, DnssecFinding{*report.dnssec, stub}}, turned);
  }
  if (report.system && report.system->transport.transport != Transport::unknown) {
    note({Check::transport, ""}, report.system->transport.transport == Transport::plain, false,
         {NoticeKind::encryptionLost, report.system->transport}, turned);
  }
  // A captive portal tells neither way: it ends at login.
  if (report.nonexistent && nonexistentTells(report.nonexistent->verdict)) {
    note({Check::nonexistent, ""}, nonexistentRewritten(report.nonexistent->verdict), true,
         {NoticeKind::nameRewriting, *report.nonexistent}, turned);
  }
  for (const auto& finding : report.trafficFindings) {
    const auto kind = trafficNotice(finding.verdict);
    note({Check::traffic, finding.family == IpFamily::v4 ? "IPv4" : "IPv6"}, kind.has_value(), true,
         {kind.value_or(NoticeKind::dnsBypass), finding}, turned);
  }
  return turned;
}

std::vector<CheckId> CheckAlarms::unconfirmed() const {
  std::vector<CheckId> ids;
  for (const auto& [id, told] : told_) {
    if (told.unconfirmed) ids.push_back(id);
  }
  return ids;
}

void CheckNotices::turned(const std::vector<TurnedCheck>& turned) {
  kit::MutexLock lock(mu_);
  for (const TurnedCheck& turn : turned) {
    if (!turn.cleared) {
      untold_.push_back(turn);
      continue;
    }
    // What a notice would tell of that check holds no more.
    std::erase_if(untold_, [&turn](const TurnedCheck& untold) { return untold.id == turn.id; });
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
  return shown_.lines;
}

std::vector<std::string> PathCheckWatch::answersEveryName(
    const std::vector<std::string>& addresses) const {
  kit::MutexLock lock(mu_);
  return amongEveryName(addresses, shown_.answersEveryName);
}

RoundShown PathCheckWatch::shown() const {
  kit::MutexLock lock(mu_);
  return shown_;
}

void PathCheckWatch::runRound(const PathCheckInput& input) {
  PathReport report = run_(input);
  if (report.traffic) report.trafficFindings = provider_.judge(*report.traffic);
  // The alarms first: a line tells whether its finding is confirmed.
  const auto turned = alarms_.after(report);
  RoundShown shown = shownRound(report, alarms_.unconfirmed());
  {
    kit::MutexLock lock(mu_);
    shown_ = std::move(shown);
  }
  learned_();
  if (!turned.empty()) turned_(turned);
}

}  // namespace dnslens
