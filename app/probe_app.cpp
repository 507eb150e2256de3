#include "app/probe_app.h"

#include <algorithm>
#include <chrono>

#include "app/cycle_text.h"
#include "app/interval.h"
#include "app/look.h"
#include "app/report_text.h"
#include "app/scheduler.h"
#include "app/shown_window.h"
#include "kit/core/text.h"

namespace dnslens {

namespace {
constexpr const char* notifyKey = "notify_on_change";
}  // namespace

probeApp::probeApp(kit::Application& app, kit::Window& window, kit::Nanos startInterval,
                   AppSeams givenSeams)
    : fapp(app),
      win(window),
      ipLabel(app.jobs(), noAddressText),
      ipColor(app.jobs(), accentGreen),
      ptrLabel(app.jobs()),
      cfgLabel(app.jobs()),
      statusLabel(app.jobs()),
      updLabel(app.jobs()),
      history(app.jobs()),
      refreshLabel(app.jobs(), refreshCaption),
      refreshEnabled(app.jobs(), true),
      interval(startInterval),
      seams(std::move(givenSeams)),
      notices(seams.noticeTimer,
              [this](NoticeKind kind, const Notice& notice) {
                if (seams.notify) seams.notify(kind, notice.summary, notice.body);
              }),
      operators(
          [this](const std::string& address) -> std::optional<KnownOperators> {
            if (!preferenceOn(operatorLookupsKey)) return std::nullopt;
            return seams.operatorLookup(address);
          },
          // A frame shows what was learned, in a tooltip open meanwhile.
          [this] { fapp.post([] {}); },
          [this](const NetworkChange& change) { onNetworksChanged(change); }),
      checks(
          [this](const PathCheckInput& input) {
            return seams.pathChecks(input, [this](const std::string& address) {
              return operators.networksOf(address);
            });
          },
          [this] { fapp.post([] {}); },
          [this](const std::vector<TurnedCheck>& turned) { onChecksTurned(turned); }) {
  statusLabel.set(startingStatus);
  updLabel.set(neverUpdatedText);
  // In the same job as the history list's own update: the two never disagree in a frame.
  history.listen([this](const std::vector<std::string>& lines) { showHistory(lines); });
}

kit::Nanos probeApp::currentInterval() {
  kit::MutexLock lock(mu);
  return interval;
}

void probeApp::runLoop() {
  runSchedule(
      {hub, manualCh, reconfigCh, stopCh}, [this] { return currentInterval(); },
      [this] { doLookup(); });
}

void probeApp::doLookup() {
  fapp.post([this] { showBusy(); });
  statusLabel.set(queryingStatus());

  probeResult result;
  {
    const auto deadline = kit::Deadline::after(probeDeadline);
    result = seams.probe(deadline);
  }

  const bool ok = probeSucceeded(result);
  CycleTexts texts = cycleTexts(result, currentInterval());
  fapp.post([this, text = std::move(texts.address), ok, ips = addressesShown(result),
             configured = result.configured] {
    shownAddresses = ips;
    shownConfigured = configured;
    showResult(text, ok);
  });
  ptrLabel.set(texts.reverseNames);
  cfgLabel.set(texts.configured);
  statusLabel.set(texts.status);
  updLabel.set(texts.updated);
  if (ok) {
    recordIfChanged(result);
    operators.submit(result.ips);  // after everything the cycle shows
  }
  checks.submit(roundInput(result, preferenceOn(pathChecksKey)));
}

bool probeApp::preferenceOn(const char* key) const {
  return fapp.preferences().switchOn(key);
}

void probeApp::recordIfChanged(const probeResult& r) {
  const std::string key = addressKey(r.ips);
  bool changed = false, hadEarlier = false;
  {
    kit::MutexLock lock(mu);
    changed = key != lastKey;
    hadEarlier = !lastKey.empty();
    lastKey = key;
  }
  if (!changed) return;
  HistoryEntry entry{historyLine(r.startedAt, r.ips, hadEarlier), r.ips};
  {
    kit::MutexLock lock(mu);
    recordedHistory.push_front(entry);  // before the line can reach the list
  }
  prependHistory(entry.line);
}

void probeApp::prependHistory(const std::string& line) {
  history.set(withLinePrepended(history.get(), line));
}

void probeApp::showBusy() {
  refreshEnabled.setNow(false);
  refreshLabel.setNow(busyCaption);
}

void probeApp::showResult(const std::string& addresses, bool ok) {
  ipLabel.setNow(addresses);
  ipColor.setNow(ok ? accentGreen : errorRed);
  refreshLabel.setNow(refreshCaption);
  refreshEnabled.setNow(true);
}

void probeApp::showHistory(const std::vector<std::string>& lines) {
  kit::MutexLock lock(mu);
  shownHistory = shownEntries(lines, recordedHistory);
}

void probeApp::onIntervalChosen(const std::string& label) {
  const intervalOption* row = findIntervalByLabel(label);
  if (!row) return;
  {
    kit::MutexLock lock(mu);
    interval = row->duration;
  }
  fapp.preferences().setInt(intervalKey, storedSeconds(row->duration));
  reconfigCh.trySend();
  statusLabel.set(intervalSetStatus(row->label));
}

void probeApp::onRefreshTapped() {
  manualCh.trySend();
}

void probeApp::onWindowClosed() {
  stopCh.close();
}

std::string probeApp::operatorTooltip(const std::vector<std::string>& addresses,
                                      std::optional<std::size_t> pointedAt) const {
  const auto everyName = checks.answersEveryName(addresses);
  std::vector<OperatorRow> rows;
  for (const auto& address : addresses)
    rows.push_back({address, addressDescription(address, operators.find(address), everyName)});
  return operatorTable(rows, pointedAt);
}

// The traffic check's lines under the operators; its last line names the program and its
// version, for whoever asks which one this is.
std::string probeApp::addressTooltip(std::optional<std::size_t> pointedAt) const {
  if (shownAddresses.empty()) return "";
  std::string tooltip = operatorTooltip(shownAddresses, pointedAt);
  for (const auto& line : checks.shown().trafficLines) tooltip += "\n" + line;
  return tooltip + "\n" + programVersion();
}

std::string probeApp::historyTooltip(std::size_t row) const {
  return row < shownHistory.size() ? operatorTooltip(shownHistory[row].ips, std::nullopt) : "";
}

std::string probeApp::configuredTooltip() const {
  std::vector<std::string> lines;
  for (const auto& entry : shownConfigured)
    lines.push_back(configuredResolverLine(entry, operators.find(configuredEntryText(entry))));
  for (auto& line : checks.lines()) lines.push_back(std::move(line));
  return kit::joined(lines, "\n");
}

std::string probeApp::copiedText(std::optional<std::size_t> selectedRow) const {
  if (selectedRow && *selectedRow < shownHistory.size()) return shownHistory[*selectedRow].line;
  std::vector<std::string> lines;
  for (const auto& entry : shownHistory) lines.push_back(entry.line);
  const CycleTexts texts{ipLabel.get(), ptrLabel.get(), cfgLabel.get(), statusLabel.get(),
                         updLabel.get()};
  return windowReport(shownWindow(
      texts, shownAddresses, [this](const std::string& address) { return operators.find(address); },
      checks.shown(), std::move(lines)));
}

// The window shows the change to a user who has it focused.
void probeApp::onNetworksChanged(const NetworkChange& change) {
  networkNotices.changed(change);
  if (win.focused() || !preferenceOn(notifyKey)) {
    networkNotices.settle();
    return;
  }
  notices.changed(NoticeKind::networkChange, [this] { return networkNotices.compose(); });
}

// Whether or not the window is focused: the window never shows the checks' verdicts.
void probeApp::onChecksTurned(const std::vector<TurnedCheck>& turned) {
  if (!preferenceOn(notifyKey)) return;
  checkNotices.turned(turned);
  for (const NoticeKind kind : checkNoticeKinds) {
    const bool ofKind = std::any_of(turned.begin(), turned.end(),
                                    [kind](const TurnedCheck& turn) { return turn.kind == kind; });
    if (ofKind) notices.changed(kind, [this, kind] { return checkNotices.compose(kind); });
  }
}

}  // namespace dnslens
