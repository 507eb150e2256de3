#include "app/probe_app.h"

#include <chrono>

#include "app/cycle_text.h"
#include "app/interval.h"
#include "app/look.h"
#include "app/scheduler.h"

namespace dnslens {

namespace {
constexpr kit::Nanos probeDeadline = std::chrono::seconds(12);
}

probeApp::probeApp(kit::Application& app, kit::Window& window, kit::Nanos startInterval)
    : fapp(app),
      win(window),
      ptrLabel(app.jobs()),
      cfgLabel(app.jobs()),
      statusLabel(app.jobs()),
      updLabel(app.jobs()),
      history(app.jobs()),
      interval(startInterval) {
  statusLabel.set(startingStatus);
  updLabel.set(neverUpdatedText);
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
    result = probe(deadline);
  }

  const bool ok = probeSucceeded(result);
  fapp.post([this, text = addressText(result), ok] { showResult(text, ok); });
  ptrLabel.set(reverseNamesText(result));
  cfgLabel.set(configuredText(result));
  statusLabel.set(statusText(result, result.err ? kit::Nanos{0} : currentInterval()));
  updLabel.set(lastUpdatedText(result.startedAt));
  if (ok) recordIfChanged(result);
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
  if (changed) prependHistory(historyLine(r.startedAt, r.ips, hadEarlier));
}

void probeApp::prependHistory(const std::string& line) {
  history.set(withLinePrepended(history.get(), line));
}

void probeApp::showBusy() {
  refreshBtn->disable();
  refreshBtn->setText(busyCaption);
}

void probeApp::showResult(const std::string& addresses, bool ok) {
  ipText->setText(addresses);
  ipText->setColor(ok ? accentGreen : errorRed);
  refreshBtn->setText(refreshCaption);
  refreshBtn->enable();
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

}  // namespace dnslens
