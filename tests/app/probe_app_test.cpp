#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/check_text.h"
#include "app/look.h"
#include "app/report_text.h"
#include "kit/core/text.h"
#include "kit/ui/text_layout.h"
#include "kit/ui/widget_drawing.h"
#include "support/app_fixture.h"
#include "support/window_widgets.h"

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
  EXPECT_EQ(refreshButton().text(), "Refresh now");
  EXPECT_TRUE(refreshButton().enabled());
  EXPECT_EQ(addressText().text(), "192.0.2.1    198.51.100.7");
  EXPECT_EQ(addressText().color(), dnslens::accentGreen);
  EXPECT_EQ(app_->ptrLabel.get(), "(no reverse DNS record)");
  EXPECT_EQ(app_->cfgLabel.get(), "(not available on this OS)");
  EXPECT_EQ(app_->statusLabel.get(), "OK · query took 0 ms · auto-refresh every 5 minutes");
  EXPECT_THAT(app_->updLabel.get(), testing::StartsWith("Last updated: 2"));
}

TEST_F(CycleTest, BusyStateDisablesTheButtonWhileTheProbeRuns) {
  build();
  probe_ = [this](const kit::Deadline& deadline) {
    EXPECT_GT(deadline.remaining(), std::chrono::seconds(11));  // a fresh 12-second deadline
    EXPECT_EQ(app_->statusLabel.get(), "Querying whoami.akamai.net …");
    fapp_->jobs().runPending();  // the UI thread runs showBusy during the probe
    EXPECT_FALSE(refreshButton().enabled());
    EXPECT_EQ(refreshButton().text(), "Querying…");
    return failure("lookup whoami.akamai.net: i/o timeout");
  };
  app_->doLookup();
  fapp_->jobs().runPending();
  EXPECT_TRUE(refreshButton().enabled());
  EXPECT_EQ(addressText().text(), "lookup failed");
  EXPECT_EQ(addressText().color(), dnslens::errorRed);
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
  probe_ = [this](const kit::Deadline&) {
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

class OperatorTest : public AppFixture {
 protected:
  kit::List& historyList() { return onlyWidget<kit::List>(app_->win); }

  // A fresh controller over the preference file `stored` (none when null), with no notice and
  // no round of checks seen yet.
  void rebuildWith(const char* stored) {
    teardown();  // before the file is set: the store may still write it
    std::filesystem::remove(prefsPath());
    if (stored) storePrefs(stored);
    {
      kit::MutexLock lock(noticesMu_);
      notices_.clear();
    }
    {
      kit::MutexLock lock(checksMu_);
      checkInputs_.clear();
      checkNetworksKnown_.clear();
    }
    build();
  }

  void SetUp() override {
    operators_ = {{"192.0.2.1", {{64500, "EXAMPLE-NET, US"}}},
                  {"192.0.2.2", {{64500, "EXAMPLE-NET, US"}}},
                  {"198.51.100.7", {{64501, "OTHER-NET, NL"}}}};
    // What the watch tells is the point here; settleOperator then orders its batches.
    checksAskNetworks_ = false;
  }

  void cycleAndSettle(const std::vector<std::string>& ips) {
    cycle(success(ips));
    for (const auto& ip : ips) settleOperator(ip);
    screen_->frame();
  }

  // The operator lookups run on the watch's thread after a cycle, which posts a job to the UI
  // thread once it has learned something: runs posted jobs until `address` has an answer.
  void settleOperator(const std::string& address) {
    SCOPED_TRACE(address);
    runJobsUntil([&] {
      const auto entry = app_->operators.find(address);
      return entry && entry->state != dnslens::OperatorCache::State::pending;
    });
  }

  // The pointer at rest at `p` for longer than a tooltip waits.
  std::string tooltipAt(ImVec2 p) {
    screen_->point(p);
    screen_->pass(0.6f);
    return screen_->tooltip().shownText();
  }
};

TEST_F(OperatorTest, TheAddressAndEachHistoryRowShowTheirOperatorsAfterARest) {
  build();
  cycleAndSettle({"192.0.2.1", "203.0.113.9"});  // the second has no known operator
  cycleAndSettle({"198.51.100.7"});
  const kit::Rect& ip = addressText().placed();
  const ImVec2 onText{ip.min.x + 10, ip.min.y + 10};

  screen_->point(onText);
  EXPECT_EQ(screen_->tooltip().shownText(), "") << "not before the pointer rested";
  EXPECT_EQ(tooltipAt(onText),
            "\u2022\t198.51.100.7\tAS64501 OTHER-NET, NL\n" + dnslens::programVersion());
  const kit::Tooltip& tip = screen_->tooltip();
  EXPECT_GT(tip.shownMin().y, onText.y) << "below the pointer, not over it";
  EXPECT_LE(tip.shownMax().x, screen_->size().x);

  const kit::Rect& rows = historyList().placed();
  EXPECT_EQ(tooltipAt({rows.min.x + 10, rows.min.y + 10}), "198.51.100.7\tAS64501 OTHER-NET, NL");
  EXPECT_EQ(tooltipAt({rows.min.x + 10, rows.min.y + 40}),
            "192.0.2.1\tAS64500 EXAMPLE-NET, US\n203.0.113.9\toperator unknown");

  EXPECT_EQ(tooltipAt({ip.max.x - 2, ip.min.y + 10}), "") << "beside the text, not on it";
  EXPECT_EQ(tooltipAt({-1, -1}), "") << "the pointer left the window";
}

TEST_F(OperatorTest, ATooltipNearTheBottomRightOpensAboveAndInsideTheWindow) {
  build();
  for (int i = 0; i < 3; ++i) cycleAndSettle({i % 2 ? "198.51.100.7" : "192.0.2.1"});
  const kit::Rect& rows = historyList().placed();
  const ImVec2 pointer{rows.max.x - 3, rows.min.y + 10};
  screen_->setWorkArea({screen_->size().x, rows.min.y + 20});  // the rest scrolls
  screen_->resize({screen_->size().x, rows.min.y + 20});
  ASSERT_FALSE(tooltipAt(pointer).empty());
  const kit::Tooltip& tip = screen_->tooltip();
  EXPECT_LT(tip.shownMax().y, pointer.y);
  EXPECT_LE(tip.shownMax().x, screen_->size().x);
  EXPECT_GE(tip.shownMin().x, 0);
}

// With the pointer on one address, the tooltip used to list the addresses in their order with
// no sign of the one pointed at, and its AS column ragged.
TEST_F(OperatorTest, TheAddressTooltipListsEveryAddressThePointedOneFirstAndMarked) {
  build();
  const std::vector<std::string> addresses = {"192.0.2.1", "198.51.100.7", "203.0.113.9"};
  const std::vector<std::string> operators = {"AS64500 EXAMPLE-NET, US", "AS64501 OTHER-NET, NL",
                                              "operator unknown"};
  cycleAndSettle(addresses);
  const std::string_view mark = dnslens::pointedMark;
  unsigned int codepoint = 0;
  ImTextCharFromUtf8(&codepoint, mark.data(), mark.data() + mark.size());
  ASSERT_NE(
      kit::textFont(screen_->ctx()).font->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)),
      nullptr)
      << "the atlas draws the mark";

  const kit::FontAt font = screen_->ctx().font({.bold = true, .monospace = true}, 30);
  const kit::Rect& ip = addressText().placed();
  ASSERT_EQ(addressText().shownLines().size(), 1u);
  std::string before;  // the text left of the pointed address
  for (std::size_t pointed = 0; pointed < addresses.size(); ++pointed) {
    SCOPED_TRACE(addresses[pointed]);
    const ImVec2 pointer{ip.min.x + kit::measureText(font, before).x + 5, ip.min.y + 10};
    before += addresses[pointed] + "    ";
    ASSERT_FALSE(tooltipAt(pointer).empty());
    const auto& lines = screen_->tooltip().shownLines();
    ASSERT_EQ(lines.size(), addresses.size() + 1) << "and the program's version last";
    EXPECT_EQ(lines.back().front().text, dnslens::programVersion());
    std::vector<std::size_t> order = {pointed};
    for (std::size_t i = 0; i < addresses.size(); ++i)
      if (i != pointed) order.push_back(i);
    for (std::size_t row = 0; row + 1 < lines.size(); ++row) {
      ASSERT_EQ(lines[row].size(), 3u) << row;
      EXPECT_EQ(lines[row][0].text, row ? "" : mark) << row;
      EXPECT_EQ(lines[row][1].text, addresses[order[row]]) << row;
      EXPECT_EQ(lines[row][2].text, operators[order[row]]) << row;
      for (const std::size_t column : {1, 2})
        EXPECT_EQ(lines[row][column].at.x, lines[0][column].at.x) << row << " aligned";
    }
  }
}

// On an 800 x 600 screen, 40 addresses used to show 26 lines and 2,040 about 52, the last cut in
// half; the box, with room neither above nor below, covered the pointer.
TEST_F(OperatorTest, ManyAddressesOnASmallScreenEndInHowManyMoreBesideThePointer) {
  for (const std::size_t count : {40, 2040}) {
    SCOPED_TRACE(testing::Message() << count << " addresses");
    build();
    screen_->setWorkArea({800, 600});
    screen_->resize({800, 600});
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < count; ++i)
      addresses.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    cycle(success(addresses));
    const kit::Rect& ip = addressText().placed();
    const ImVec2 pointer{ip.min.x + 5, ip.min.y + 10};
    ASSERT_FALSE(tooltipAt(pointer).empty());
    const kit::Tooltip& tip = screen_->tooltip();
    const auto& lines = tip.shownLines();
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines.front()[1].text, addresses.front());
    const std::string more = lines.back()[0].text;
    // The lines left out: the addresses not shown, and the version line after them.
    const std::size_t leftOut = count + 1 - (lines.size() - 1);
    EXPECT_EQ(more, "\u2026 and " + std::to_string(leftOut) + " more (Ctrl+C copies all)");
    EXPECT_GE(tip.shownMin().y, 0);
    EXPECT_LE(tip.shownMax().y, 600);
    EXPECT_GT(tip.shownMin().x, pointer.x) << "beside the pointer, not over it";
    EXPECT_LE(tip.shownMax().x, 800);
  }
}

// Whoever reads a copied report or the address tooltip can tell which release made it: the
// version the build was made as, never a stale one.
TEST_F(OperatorTest, TheReportAndTheAddressTooltipNameTheProgramsVersion) {
  build();
  cycleAndSettle({"192.0.2.1"});
  const std::string program = std::string("corvane-dnslens ") + DNSLENS_VERSION;
  EXPECT_EQ(dnslens::programVersion(), program);
  EXPECT_THAT(app_->copiedText(std::nullopt), testing::StartsWith(program + "\nEffective"));
  EXPECT_THAT(app_->addressTooltip(), testing::EndsWith("\n" + program));
}

TEST_F(OperatorTest, CtrlCCopiesTheReportOrTheSelectedHistoryRow) {
  build();
  cycleAndSettle({"192.0.2.1"});
  screen_->press(ImGuiKey_C, {.ctrl = true});
  const std::string report = ImGui::GetClipboardText();
  EXPECT_THAT(report, testing::StartsWith(dnslens::programVersion() +
                                          "\nEffective upstream resolver, as whoami.akamai.net "
                                          "sees it: 192.0.2.1\nOperators:\n"
                                          "  192.0.2.1  AS64500 EXAMPLE-NET, US\n"));
  EXPECT_THAT(report, HasSubstr("\nOK · query took 0 ms · auto-refresh every 5 minutes\n"));
  EXPECT_THAT(report, HasSubstr("\nChange history:\n  " + app_->history.get()[0] + "\n"));

  screen_->press(ImGuiKey_C);
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), report) << "C alone copies nothing";

  const kit::Rect& rows = historyList().placed();
  screen_->click({rows.min.x + 10, rows.min.y + 10});
  screen_->press(ImGuiKey_C, {.ctrl = true});
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), app_->history.get()[0]);
}

// A row selected, then changes arrive on top: Ctrl+C copies and the tooltips describe the
// rows as the list shows them, also while the cycle has already replaced the bound list and
// the list's own update has not run yet.
TEST_F(OperatorTest, CtrlCAndTheTooltipsKeepToTheRowsTheListShows) {
  build();
  cycleAndSettle({"192.0.2.1"});
  const std::string selected = app_->history.get()[0];
  const kit::Rect& rows = historyList().placed();
  screen_->click({rows.min.x + 10, rows.min.y + 5});
  cycleAndSettle({"198.51.100.7"});
  EXPECT_EQ(historyList().selectedRow(), 1) << "the highlight stays on its entry";
  screen_->press(ImGuiKey_C, {.ctrl = true});
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), selected);

  results_.push_back(success({"192.0.2.2"}));
  app_->doLookup();  // on the scheduler thread, while the UI thread has not run its jobs
  ASSERT_EQ(app_->history.get().size(), 3u);
  EXPECT_EQ(app_->win.onCopy()(), selected);
  EXPECT_EQ(app_->historyTooltip(0), "198.51.100.7\tAS64501 OTHER-NET, NL");
  EXPECT_EQ(app_->historyTooltip(1), "192.0.2.1\tAS64500 EXAMPLE-NET, US");
  EXPECT_EQ(app_->historyTooltip(2), "") << "no third row shows yet";

  screen_->frame();
  EXPECT_EQ(historyList().selectedRow(), 2);
  EXPECT_EQ(app_->win.onCopy()(), selected);
  screen_->press(ImGuiKey_Escape);  // the click gave the list focus
  const std::string report = app_->win.onCopy()();
  EXPECT_THAT(report, HasSubstr("\nChange history:\n  " + app_->history.get()[0] + "\n  " +
                                app_->history.get()[1] + "\n  " + selected + "\n"));
}

// The watch takes one batch at a time: once a later batch has learned its address, the batch
// before it has ended, notice and all.
TEST_F(OperatorTest, ANetworkChangeIsToldOnlyWhileTheWindowIsNotFocusedAndNoticesAreOn) {
  operators_["192.0.2.3"] = {{64500, "EXAMPLE-NET, US"}};
  struct Case {
    bool focused;
    const char* stored;  // the preference file, if any
    bool told;
  };
  const Case cases[] = {
      {false, nullptr, true},
      {true, nullptr, false},
      {false, R"({"notify_on_change":false})", false},
      {false, R"({"notify_on_change":true})", true},
      {false, R"({"notify_on_change":0})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "focused " << c.focused << ", stored " << (c.stored ? c.stored : "nothing"));
    rebuildWith(c.stored);
    fapp_->window()->setFocused(c.focused);
    cycleAndSettle({"198.51.100.7"});
    cycleAndSettle({"192.0.2.2"});  // another network
    cycleAndSettle({"192.0.2.3"});  // the same one again, after the notice
    EXPECT_EQ(notices(),
              c.told ? std::vector<std::string>{"The network answering DNS changed|Now: AS64500 "
                                                "EXAMPLE-NET, US at 192.0.2.2\n"
                                                "Before: AS64501 OTHER-NET, NL"}
                     : std::vector<std::string>{});
  }
}

// What the focused window showed is not told again: once the focus has left, a notice tells
// the networks now against those the window showed, not against those before them.
TEST_F(OperatorTest, ANoticeAfterTheFocusLeftTellsOnlyWhatTheWindowDidNotShow) {
  operators_["192.0.2.3"] = {{64500, "EXAMPLE-NET, US"}};
  operators_["203.0.113.5"] = {{64502, "THIRD-NET, DE"}};
  build();
  fapp_->window()->setFocused(true);
  cycleAndSettle({"198.51.100.7"});
  cycleAndSettle({"192.0.2.2"});  // another network, shown
  cycleAndSettle({"192.0.2.3"});  // learned once the change above has been dealt with
  fapp_->window()->setFocused(false);
  cycleAndSettle({"203.0.113.5"});
  ASSERT_TRUE(waitForFakes([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(),
            std::vector<std::string>{"The network answering DNS changed|Now: AS64502 THIRD-NET, "
                                     "DE at 203.0.113.5\nBefore: AS64500 EXAMPLE-NET, US"});
}

// Changes within a minute of a notice are told together at its end, against what the last
// notice told. Each cycle learns a new address, so once it has settled, the batch before it
// has offered its notice.
TEST_F(OperatorTest, ChangesWithinAMinuteOfANoticeAreToldTogetherAtItsEnd) {
  operators_["192.0.2.3"] = {{64500, "EXAMPLE-NET, US"}};
  operators_["198.51.100.8"] = {{64501, "OTHER-NET, NL"}, {64500, "EXAMPLE-NET, US"}};
  build();
  fapp_->window()->setFocused(false);
  cycleAndSettle({"198.51.100.7"});
  cycleAndSettle({"192.0.2.2"});                  // told at once
  cycleAndSettle({"198.51.100.7"});               // within the minute
  cycleAndSettle({"198.51.100.8"});               // both networks: the net change
  cycleAndSettle({"198.51.100.8", "192.0.2.3"});  // the same networks, learned
  const std::string first =
      "The network answering DNS changed|Now: AS64500 EXAMPLE-NET, US at 192.0.2.2\n"
      "Before: AS64501 OTHER-NET, NL";
  EXPECT_EQ(notices(), std::vector<std::string>{first});
  noticeClock_.advance(std::chrono::seconds(60));
  EXPECT_EQ(notices(), (std::vector<std::string>{
                           first,
                           "The network answering DNS changed|Now: AS64500 EXAMPLE-NET, US; "
                           "AS64501 OTHER-NET, NL at 198.51.100.8\n"
                           "Before: AS64500 EXAMPLE-NET, US"}));
}

class ChecksTest : public OperatorTest {
 protected:
  void SetUp() override {
    OperatorTest::SetUp();
    checksAskNetworks_ = true;
  }

  // One cycle whose round of checks has started, so that the next cycle's cannot replace it.
  void cycleAndStartRound(const std::vector<std::string>& ips,
                          const std::vector<dnslens::ConfiguredResolver>& configured = {
                              {"8.8.8.8"}}) {
    const std::size_t before = checkInputs().size();
    auto r = success(ips);
    r.configured = configured;
    cycle(r);
    ASSERT_TRUE(waitForFakes([&] { return checkInputs().size() > before; }));
  }

  kit::Label& configuredLabel() {
    for (kit::Label* label : widgetsOf<kit::Label>(*app_->win.content()))
      if (label->text() == app_->cfgLabel.get()) return *label;
    throw std::logic_error("no configured resolvers' label");
  }

  static dnslens::DirectResult direct(dnslens::Verdict verdict, dnslens::AsOperator network) {
    dnslens::DnsAnswer egress;
    egress.addresses = {"192.0.2.99"};
    egress.definite = true;
    return {"8.8.8.8", dnslens::serviceOf("8.8.8.8"), {egress, {}, std::vector{network}}, verdict};
  }

  // Every broken name resolved when `forged`, else refused, and the control resolved.
  static dnslens::DnssecResult dnssec(bool forged) {
    dnslens::DnsAnswer resolved;
    resolved.addresses = {"192.0.2.80"};
    dnslens::DnsAnswer refused;
    refused.failure = dnslens::DnsFailure::serverFailure;
    return dnslens::dnssecCheck(
        {forged ? resolved : refused, forged ? resolved : refused, resolved, dnslens::DnsAnswer{}});
  }

  static dnslens::SystemDnsFacts facts(dnslens::Transport transport, dnslens::AnswerTravel travel) {
    return {{transport, dnslens::ResolvedTransport{dnslens::DotMode::off, travel}}, false};
  }

  // A notice as notices() gives it: the one for `turned` alone.
  static std::string noticeOf(const dnslens::TurnedCheck& turned) {
    const dnslens::Notice notice = dnslens::checksNotice({turned});
    return notice.summary + "|" + notice.body;
  }

  static dnslens::SubnetResult subnet(bool sent) {
    dnslens::DnsAnswer answer;
    answer.records = {{"ns", "192.0.2.53"}};
    if (sent) answer.records.push_back({"ecs", "203.0.113.0/24/0"});
    answer.definite = true;
    return {answer, dnslens::parseClientSubnet(answer), std::nullopt};
  }
};

const dnslens::AsOperator googleNet{15169, "GOOGLE, US"};
const dnslens::AsOperator otherNet{64500, "EXAMPLE-NET, US"};

TEST_F(ChecksTest, TheConfiguredResolversTooltipAndTheReportShowTheChecks) {
  build();
  const dnslens::PathReport checkReport{
      std::nullopt,
      {direct(dnslens::Verdict::own, googleNet)},
      subnet(true),
      dnssec(false),
      facts(dnslens::Transport::plain, dnslens::AnswerTravel::plain)};
  setCheckReport(checkReport);
  cycleAndStartRound({"192.0.2.1"}, {{"8.8.8.8"}, {"192.0.2.1"}});
  settleOperator("192.0.2.1");
  runJobsUntil([&] { return !app_->checks.lines().empty(); });
  screen_->frame();

  const std::string checks = kit::joined(dnslens::checkLines(checkReport), "\n");
  ASSERT_THAT(checks, HasSubstr("8.8.8.8 (Google Public DNS): not intercepted — "));
  const kit::Rect& label = configuredLabel().placed();
  EXPECT_EQ(tooltipAt({label.min.x + 10, label.min.y + 10}),
            "8.8.8.8  Google Public DNS\n192.0.2.1  AS64500 EXAMPLE-NET, US\n" + checks);
  EXPECT_EQ(tooltipAt({label.min.x + 10, label.max.y + 40}), "") << "off the label";
  EXPECT_THAT(app_->win.onCopy()(),
              HasSubstr("System-configured resolver(s):\n  8.8.8.8\n  192.0.2.1\nChecks:\n  " +
                        kit::joined(dnslens::checkLines(checkReport), "\n  ") + "\n"));
}

// Where the traffic leaves shows under the operators in the address tooltip, after the other
// checks in the configured resolvers' tooltip, and in the report's Checks.
TEST_F(ChecksTest, TheTrafficLineShowsInBothTooltipsAndTheReport) {
  build();
  dnslens::TrafficFacts traffic;
  traffic.v4.egress = dnslens::PublicEgress{"192.0.2.7", {otherNet}};
  traffic.v4.tunnel = false;
  traffic.resolvers = std::vector{otherNet};
  dnslens::PathReport report;
  report.traffic = std::move(traffic);
  setCheckReport(report);
  cycleAndStartRound({"192.0.2.1"}, {{"192.0.2.1"}});
  settleOperator("192.0.2.1");
  runJobsUntil([&] { return !app_->checks.lines().empty(); });
  const std::string line =
      "Traffic and DNS: same network \u2014 your traffic and your DNS leave through AS64500 "
      "EXAMPLE-NET, US (192.0.2.7)";
  EXPECT_EQ(app_->addressTooltip(), "192.0.2.1\tAS64500 EXAMPLE-NET, US\n" + line + "\n" +
                                        dnslens::programVersion());
  EXPECT_EQ(app_->configuredTooltip(), "192.0.2.1  AS64500 EXAMPLE-NET, US\n" + line);
  EXPECT_THAT(app_->copiedText(std::nullopt), HasSubstr("\nChecks:\n  " + line + "\n"));
}

// Once per turn to bad, focused or not: a round with no answer neither repeats nor clears it,
// and each kind of check has its own minute between notices.
TEST_F(ChecksTest, AChecksNoticeComesOncePerTurnToBadUnderTheNoticeSwitch) {
  using dnslens::Verdict;
  const std::vector<dnslens::PathReport> rounds = {
      {std::nullopt, {direct(Verdict::intercepted, otherNet)}, subnet(false)},
      {std::nullopt, {direct(Verdict::intercepted, otherNet)}, subnet(false)},
      {std::nullopt, {direct(Verdict::noAnswer, otherNet)}, std::nullopt},
      {std::nullopt, {direct(Verdict::intercepted, otherNet)}, subnet(true)},
      {std::nullopt, {direct(Verdict::own, googleNet)}, subnet(true)},
      {std::nullopt, {direct(Verdict::intercepted, otherNet)}, subnet(true)},
  };
  const std::string intercepted =
      noticeOf({dnslens::NoticeKind::interception, direct(Verdict::intercepted, otherNet)});
  const std::vector<std::string> told = {
      intercepted,
      noticeOf({dnslens::NoticeKind::clientSubnet, subnet(true)}),
      intercepted,
  };
  struct Case {
    bool focused;
    const char* stored;
    bool tells;
  };
  const Case cases[] = {
      {false, nullptr, true},
      {true, nullptr, true},
      {true, R"({"notify_on_change":false})", false},
      {true, R"({"notify_on_change":"false"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "focused " << c.focused);
    rebuildWith(c.stored);
    fapp_->window()->setFocused(c.focused);
    for (const auto& round : rounds) {
      setCheckReport(round);
      cycleAndStartRound({"192.0.2.1"});
    }
    // The last interception is confirmed by the round after it; once the round after that has
    // started, the confirming round has ended and its turn was offered.
    cycleAndStartRound({"192.0.2.1"});
    cycleAndStartRound({"192.0.2.1"});
    // The second interception came within a minute of the first: told at the minute's end.
    noticeClock_.advance(std::chrono::seconds(60));
    EXPECT_EQ(notices(), c.tells ? told : std::vector<std::string>{});
  }
}

// An interception that came back within the minute and then cleared for good used to be told
// at the minute's end, after every round since had found the path honest.
TEST_F(ChecksTest, AtTheEndOfItsMinuteANoticeTellsOnlyWhatStillHolds) {
  using dnslens::Verdict;
  build();
  // Each interception holds two rounds, as one needs to be told.
  for (const Verdict verdict : {Verdict::intercepted, Verdict::intercepted, Verdict::own,
                                Verdict::intercepted, Verdict::intercepted, Verdict::own}) {
    const auto answeredBy = verdict == Verdict::own ? googleNet : otherNet;
    setCheckReport({std::nullopt, {direct(verdict, answeredBy)}, std::nullopt});
    cycleAndStartRound({"192.0.2.1"});
  }
  cycleAndStartRound({"192.0.2.1"});  // the last round has ended, its turn offered
  noticeClock_.advance(std::chrono::seconds(60));
  EXPECT_EQ(notices(),
            std::vector<std::string>{noticeOf(
                {dnslens::NoticeKind::interception, direct(Verdict::intercepted, otherNet)})});
}

// Not at the first round: a loss needs a round that had validation or encryption before it.
TEST_F(ChecksTest, LostValidationAndEncryptionAreToldOnceUnderTheNoticeSwitch) {
  using dnslens::Transport;
  const auto encrypted = facts(Transport::encrypted, dnslens::AnswerTravel::encrypted);
  const auto plain = facts(Transport::plain, dnslens::AnswerTravel::plain);
  const std::vector<dnslens::PathReport> rounds = {
      {std::nullopt, {}, std::nullopt, dnssec(true), plain},
      {std::nullopt, {}, std::nullopt, dnssec(false), encrypted},
      {std::nullopt, {}, std::nullopt, dnssec(true), plain},
      {std::nullopt, {}, std::nullopt, dnssec(true), plain},
  };
  const std::vector<std::string> told = {
      noticeOf({dnslens::NoticeKind::validationLost, dnslens::DnssecFinding{dnssec(true), false}}),
      noticeOf({dnslens::NoticeKind::encryptionLost, plain.transport}),
  };
  for (const char* stored : {static_cast<const char*>(nullptr), R"({"notify_on_change":false})"}) {
    SCOPED_TRACE(stored ? stored : "nothing stored");
    rebuildWith(stored);
    for (const auto& round : rounds) {
      setCheckReport(round);
      cycleAndStartRound({"192.0.2.1"});
    }
    cycleAndStartRound({"192.0.2.1"});  // the last round has ended, its turn offered
    EXPECT_EQ(notices(), stored ? std::vector<std::string>{} : told);
  }
}

TEST_F(ChecksTest, PreferencesTurnOffTheDirectChecksAndTheOperatorLookups) {
  struct Case {
    const char* stored;
    bool ownQueries;
    bool operatorLookups;
    const char* tooltip;
  };
  const Case cases[] = {
      {nullptr, true, true, "192.0.2.1\tAS64500 EXAMPLE-NET, US"},
      {R"({"path_checks":false})", false, true, "192.0.2.1\tAS64500 EXAMPLE-NET, US"},
      {R"({"operator_lookups":false})", true, false, "192.0.2.1\toperator unknown"},
      // Present and not true is off: the user wrote it to turn something off.
      {R"({"path_checks":0})", false, true, "192.0.2.1\tAS64500 EXAMPLE-NET, US"},
      {R"({"path_checks":"false"})", false, true, "192.0.2.1\tAS64500 EXAMPLE-NET, US"},
      {R"({"path_checks":null})", false, true, "192.0.2.1\tAS64500 EXAMPLE-NET, US"},
      {R"({"operator_lookups":[false]})", true, false, "192.0.2.1\toperator unknown"},
      {R"({"operator_lookups":{"a":false}})", true, false, "192.0.2.1\toperator unknown"},
      {R"({"path_checks":true,"operator_lookups":true})", true, true,
       "192.0.2.1\tAS64500 EXAMPLE-NET, US"},
      // A number beyond a double elsewhere keeps the file, and so both switches.
      {R"({"operator_lookups":false,"path_checks":false,"x":1e309})", false, false,
       "192.0.2.1\toperator unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "nothing stored");
    rebuildWith(c.stored);
    cycleAndStartRound({"192.0.2.1"}, {{"8.8.8.8"}});
    settleOperator("192.0.2.1");
    const auto inputs = checkInputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].ownQueries, c.ownQueries);
    EXPECT_EQ(checkNetworksKnown(), (std::vector<std::vector<bool>>{{c.operatorLookups}}));
    EXPECT_EQ(inputs[0].configured, std::vector<dnslens::ConfiguredResolver>{{"8.8.8.8"}});
    EXPECT_EQ(inputs[0].egress, std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ(app_->addressTooltip(), c.tooltip + ("\n" + dnslens::programVersion()));
  }
}

}  // namespace
