#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/look.h"
#include "support/app_fixture.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

using CycleTest = AppFixture;

TEST_F(CycleTest, ShowsBusyThenTheResultAndEnablesTheButtonAgain) {
  build();
  results_.push_back(success({"192.0.2.1", "198.51.100.7"}));
  app_->doLookup();
  fapp_->jobs().runPending();  // showBusy and showResult ran in order: the button is back
  EXPECT_EQ(app_->refreshBtn->text(), "Refresh now");
  EXPECT_TRUE(app_->refreshBtn->enabled());
  EXPECT_EQ(app_->ipText->text(), "192.0.2.1    198.51.100.7");
  EXPECT_EQ(app_->ipText->color(), dnslens::accentGreen);
  EXPECT_EQ(app_->ptrLabel.get(), "(no reverse DNS record)");
  EXPECT_EQ(app_->cfgLabel.get(), "(not available on this OS)");
  EXPECT_EQ(app_->statusLabel.get(), "OK · query took 0 ms · auto-refresh every 5 minutes");
  EXPECT_THAT(app_->updLabel.get(), testing::StartsWith("Last updated: 2"));
}

TEST_F(CycleTest, BusyStateDisablesTheButtonWhileTheProbeRuns) {
  build();
  app_->probe = [this](const kit::Deadline& deadline) {
    EXPECT_GT(deadline.remaining(), std::chrono::seconds(11));  // a fresh 12-second deadline
    EXPECT_EQ(app_->statusLabel.get(), "Querying whoami.akamai.net …");
    fapp_->jobs().runPending();  // the UI thread runs showBusy during the probe
    EXPECT_FALSE(app_->refreshBtn->enabled());
    EXPECT_EQ(app_->refreshBtn->text(), "Querying…");
    return failure("lookup whoami.akamai.net: i/o timeout");
  };
  app_->doLookup();
  fapp_->jobs().runPending();
  EXPECT_TRUE(app_->refreshBtn->enabled());
  EXPECT_EQ(app_->ipText->text(), "lookup failed");
  EXPECT_EQ(app_->ipText->color(), dnslens::errorRed);
  EXPECT_EQ(app_->statusLabel.get(), "Error: lookup whoami.akamai.net: i/o timeout");
  EXPECT_EQ(app_->ptrLabel.get(), "");
}

TEST_F(CycleTest, HistoryRecordsOnlyChangesOfTheAddressSet) {
  build();
  struct Step {
    dnslens::probeResult result;
    std::size_t lines;
    bool changedMark;  // whether the newest line ends with the mark
  };
  const std::vector<Step> steps = {
      {success({"192.0.2.1"}), 1, false},             // first success: no mark
      {success({"192.0.2.1"}), 1, false},             // same set: nothing
      {failure("lookup x: no such host"), 1, false},  // failure leaves the history alone
      {success({}), 1, false},                        // no records: not a success
      {success({"192.0.2.1"}), 1, false},             // back to the same set: nothing
      {success({"192.0.2.9"}), 2, true},              // another set: marked
      {success({"192.0.2.1", "192.0.2.9"}), 3, true},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    cycle(steps[i].result);
    const auto lines = app_->history.get();
    ASSERT_EQ(lines.size(), steps[i].lines) << "step " << i;
    if (steps[i].changedMark)
      EXPECT_THAT(lines.front(), EndsWith("  (changed)")) << i;
    else
      EXPECT_THAT(lines.front(), Not(HasSubstr("changed"))) << i;
  }
  EXPECT_THAT(app_->history.get().front(), HasSubstr("   192.0.2.1, 192.0.2.9  (changed)"));
  kit::MutexLock lock(app_->mu);
  EXPECT_EQ(app_->lastKey, "192.0.2.1,192.0.2.9");
}

TEST_F(CycleTest, HistoryKeepsTheNewestFiftyLines) {
  build();
  for (int i = 0; i < 51; ++i) cycle(success({"10.0.0." + std::to_string(i)}));
  const auto lines = app_->history.get();
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_THAT(lines.front(), HasSubstr("10.0.0.50  (changed)"));
  EXPECT_THAT(lines.back(), HasSubstr("10.0.0.1  (changed)"));
}

TEST_F(CycleTest, StatusNamesAnIntervalChosenDuringTheProbe) {
  build();
  app_->probe = [this](const kit::Deadline&) {
    app_->onIntervalChosen("1 minute");
    return success({"192.0.2.1"});
  };
  app_->doLookup();
  EXPECT_EQ(app_->statusLabel.get(), "OK · query took 0 ms · auto-refresh every 1 minute");
}

TEST_F(CycleTest, HandlersOnlyQueueTokensAndTheStopSignalClosesOnce) {
  build();
  ASSERT_TRUE(app_->reconfigCh.tryTake());  // left by the start-up selection
  app_->onRefreshTapped();
  app_->onRefreshTapped();
  EXPECT_TRUE(app_->manualCh.tryTake());
  EXPECT_FALSE(app_->manualCh.tryTake());

  app_->onIntervalChosen("no such label");
  EXPECT_FALSE(app_->reconfigCh.pending());
  EXPECT_EQ(app_->statusLabel.get(), "Auto-refresh set to 5 minutes");

  app_->onWindowClosed();
  app_->onWindowClosed();
  EXPECT_TRUE(app_->stopCh.closed());
}

}  // namespace
