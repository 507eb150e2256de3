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
  results.push_back(success({"192.0.2.1", "198.51.100.7"}));
  app->doLookup();
  fapp->jobs().runPending();  // showBusy and showResult ran in order: the button is back
  EXPECT_EQ(app->refreshBtn->text(), "Refresh now");
  EXPECT_TRUE(app->refreshBtn->enabled());
  EXPECT_EQ(app->ipText->text(), "192.0.2.1    198.51.100.7");
  EXPECT_EQ(app->ipText->color(), dnslens::accentGreen);
  EXPECT_EQ(app->ptrLabel.get(), "(no reverse DNS record)");
  EXPECT_EQ(app->cfgLabel.get(), "(not available on this OS)");
  EXPECT_EQ(app->statusLabel.get(), "OK · query took 0 ms · auto-refresh every 5 minutes");
  EXPECT_THAT(app->updLabel.get(), testing::StartsWith("Last updated: 2"));
}

TEST_F(CycleTest, BusyStateDisablesTheButtonWhileTheProbeRuns) {
  build();
  app->probe = [this](const kit::Deadline& deadline) {
    EXPECT_GT(deadline.remaining(), std::chrono::seconds(11));  // a fresh 12-second deadline
    EXPECT_EQ(app->statusLabel.get(), "Querying whoami.akamai.net …");
    fapp->jobs().runPending();  // the UI thread runs showBusy during the probe
    EXPECT_FALSE(app->refreshBtn->enabled());
    EXPECT_EQ(app->refreshBtn->text(), "Querying…");
    return failure("lookup whoami.akamai.net: i/o timeout");
  };
  app->doLookup();
  fapp->jobs().runPending();
  EXPECT_TRUE(app->refreshBtn->enabled());
  EXPECT_EQ(app->ipText->text(), "lookup failed");
  EXPECT_EQ(app->ipText->color(), dnslens::errorRed);
  EXPECT_EQ(app->statusLabel.get(), "Error: lookup whoami.akamai.net: i/o timeout");
  EXPECT_EQ(app->ptrLabel.get(), "");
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
    const auto lines = app->history.get();
    ASSERT_EQ(lines.size(), steps[i].lines) << "step " << i;
    if (steps[i].changedMark)
      EXPECT_THAT(lines.front(), EndsWith("  (changed)")) << i;
    else
      EXPECT_THAT(lines.front(), Not(HasSubstr("changed"))) << i;
  }
  EXPECT_THAT(app->history.get().front(), HasSubstr("   192.0.2.1, 192.0.2.9  (changed)"));
  kit::MutexLock lock(app->mu);
  EXPECT_EQ(app->lastKey, "192.0.2.1,192.0.2.9");
}

TEST_F(CycleTest, HistoryKeepsTheNewestFiftyLines) {
  build();
  for (int i = 0; i < 51; ++i) cycle(success({"10.0.0." + std::to_string(i)}));
  const auto lines = app->history.get();
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_THAT(lines.front(), HasSubstr("10.0.0.50  (changed)"));
  EXPECT_THAT(lines.back(), HasSubstr("10.0.0.1  (changed)"));
}

TEST_F(CycleTest, StatusNamesAnIntervalChosenDuringTheProbe) {
  build();
  app->probe = [this](const kit::Deadline&) {
    app->onIntervalChosen("1 minute");
    return success({"192.0.2.1"});
  };
  app->doLookup();
  EXPECT_EQ(app->statusLabel.get(), "OK · query took 0 ms · auto-refresh every 1 minute");
}

TEST_F(CycleTest, HandlersOnlyQueueTokensAndTheStopSignalClosesOnce) {
  build();
  ASSERT_TRUE(app->reconfigCh.tryTake());  // left by the start-up selection
  app->onRefreshTapped();
  app->onRefreshTapped();
  EXPECT_TRUE(app->manualCh.tryTake());
  EXPECT_FALSE(app->manualCh.tryTake());

  app->onIntervalChosen("no such label");
  EXPECT_FALSE(app->reconfigCh.pending());
  EXPECT_EQ(app->statusLabel.get(), "Auto-refresh set to 5 minutes");

  app->onWindowClosed();
  app->onWindowClosed();
  EXPECT_TRUE(app->stopCh.closed());
}

}  // namespace
