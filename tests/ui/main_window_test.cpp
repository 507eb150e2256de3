#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/interval.h"
#include "app/report_text.h"
#include "kit/ui/text_layout.h"
#include "kit/ui/widgets.h"
#include "support/app_fixture.h"
#include "support/window_widgets.h"
#include "ui/theme.h"

namespace {

using namespace std::chrono_literals;
// The real window; its chooser and history list found in the widgets it was built from.
class WindowTest : public AppFixture {
 protected:
  kit::Select& intervalSelect() { return onlyWidget<kit::Select>(app_->win); }
  kit::List& historyList() { return onlyWidget<kit::List>(app_->win); }
};

TEST_F(WindowTest, StartUpReadsTheStoredIntervalAndSavesOnlyATableEntry) {
  struct Case {
    std::optional<std::string> stored;  // the preference file's content; none: no folder
    std::chrono::seconds interval;
    std::string chooser;  // empty: the placeholder shows
    std::string fileAfter;
  };
  const std::string fresh = "{\"interval_seconds\":300}\n";
  const std::vector<Case> cases = {
      {std::nullopt, 300s, "5 minutes", fresh},
      {"{\"interval_seconds\":60}", 60s, "1 minute", "{\"interval_seconds\":60}\n"},
      {"{\"interval_seconds\":60.9}", 60s, "1 minute", "{\"interval_seconds\":60}\n"},
      {"{\"interval_seconds\":\"60\"}", 300s, "5 minutes", fresh},
      {"{\"interval_seconds\":0}", 300s, "5 minutes", fresh},
      {"{\"interval_seconds\":-5}", 300s, "5 minutes", fresh},
      {"{\"interval_seconds\":90}", 90s, "", "{\"interval_seconds\":90}"},
      {"{\"interval_seconds\":120}", 120s, "", "{\"interval_seconds\":120}"},
      {"", 300s, "5 minutes", fresh},
      {"[60]", 300s, "5 minutes", fresh},
      {"{\"interval_seconds\":60,\"oth", 300s, "5 minutes", fresh},
      {"{\"zz\":[1,2.5],\"interval_seconds\":1800,\"a\":null}", 1800s, "30 minutes",
       "{\"a\":null,\"interval_seconds\":1800,\"zz\":[1,2.5]}\n"},
  };
  for (const auto& c : cases) {
    const std::string name = c.stored.value_or("(no folder)");
    teardown();  // a running store would watch the folder while it is removed
    std::filesystem::remove_all(configHome_ / "corvane-kit");
    if (c.stored) storePrefs(*c.stored);
    build();
    {
      kit::MutexLock lock(app_->mu);
      EXPECT_EQ(app_->interval, c.interval) << name;
    }
    EXPECT_EQ(intervalSelect().selected(), c.chooser) << name;
    EXPECT_EQ(app_->statusLabel.get(),
              c.chooser.empty() ? "Starting…" : "Auto-refresh set to " + c.chooser)
        << name;
    EXPECT_EQ(app_->reconfigCh.pending(), !c.chooser.empty()) << name;
    EXPECT_EQ(readPrefs(), c.fileAfter) << name;
    EXPECT_EQ(app_->updLabel.get(), "Last updated: never");
    EXPECT_EQ(addressText().text(), "—");
  }
}

TEST_F(WindowTest, AnotherWritersChangeIsStoredWithoutChangingTheRunningInterval) {
  storePrefs("{\"interval_seconds\":60}");
  build();
  storePrefs("{\"interval_seconds\":600,\"theirs\":true}");  // as another program would
  // Taken once the other program has left the file alone for a moment.
  const std::string storesForm = "{\"interval_seconds\":600,\"theirs\":true}\n";
  for (int reloads = 0; reloads < 10 && readPrefs() != storesForm; ++reloads) {
    waitForJob();
    screen_->frame();
  }
  EXPECT_EQ(readPrefs(), storesForm) << "taken and written back in the store's own form";
  kit::MutexLock lock(app_->mu);
  EXPECT_EQ(app_->interval, 60s);
  EXPECT_EQ(intervalSelect().selected(), "1 minute");
}

TEST_F(WindowTest, RowsStackInOrderWithTheButtonAtTheRightEdge) {
  build();
  const auto& ip = addressText().placed();
  const auto& button = refreshButton().placed();
  const float columnInset = screen_->ctx().size("padding");
  EXPECT_GT(ip.min.y, 40);  // below the header and separator
  EXPECT_GT(button.min.y, ip.max.y);
  EXPECT_FLOAT_EQ(button.max.x, screen_->size().x - columnInset);
  EXPECT_FLOAT_EQ(ip.min.x, columnInset + screen_->ctx().size("innerPadding"));  // and the card's

  // More room widens the rows, keeps the button at the right and adds height only below.
  screen_->resize({900, 1000});
  screen_->frame();
  EXPECT_FLOAT_EQ(refreshButton().placed().max.x, 900 - columnInset);
  EXPECT_FLOAT_EQ(refreshButton().placed().min.y, button.min.y);
}

TEST_F(WindowTest, TheWindowGrowsToFitALongAddressText) {
  build();
  const float before = screen_->size().x;  // 580, or the header cards' natural width
  EXPECT_GE(before, 580);
  cycle(success({"2001:db8:aaaa:bbbb:cccc:dddd:eeee:1", "2001:db8:aaaa:bbbb:cccc:dddd:eeee:2"}));
  EXPECT_GT(screen_->size().x, before);
  EXPECT_LE(addressText().placed().max.x, screen_->size().x - 4);
}

TEST_F(WindowTest, LongReverseNamesWrapInsideTheCardAndTheWindowGrowsInHeight) {
  build();
  const float width = screen_->size().x;
  const float before = screen_->minimumSize().y;
  dnslens::probeResult r = success({"192.0.2.1"});
  std::string longName;
  for (int i = 0; i < 30; ++i) longName += "label" + std::to_string(i) + ".example ";
  r.ptrNames["192.0.2.1"] = longName;
  cycle(r);
  EXPECT_EQ(screen_->size().x, width);
  EXPECT_GT(screen_->minimumSize().y, before + 30);
}

TEST_F(WindowTest, RefreshButtonQueuesARequestOnlyWhileEnabled) {
  build();
  screen_->click(refreshButton().placed().center());
  EXPECT_TRUE(app_->manualCh.tryTake());

  app_->refreshEnabled.setNow(false);
  screen_->click(refreshButton().placed().center());
  EXPECT_FALSE(app_->manualCh.pending());
}

TEST_F(WindowTest, SpaceOnTheFocusedButtonRequestsARefresh) {
  build();
  screen_->press(ImGuiKey_Tab);  // the keyboard takes the chooser first
  screen_->press(ImGuiKey_Tab);
  EXPECT_FALSE(app_->manualCh.pending());
  screen_->press(ImGuiKey_Space);
  EXPECT_TRUE(app_->manualCh.tryTake());

  app_->refreshEnabled.setNow(false);
  screen_->press(ImGuiKey_Space);
  EXPECT_FALSE(app_->manualCh.pending());
}

TEST_F(WindowTest, F5AndCtrlRRequestARefreshOnlyWhileTheButtonIsEnabled) {
  struct Case {
    const char* name;
    kit::ShortcutKey key;
    kit::ModifiersHeld held;
    bool enabled;
    bool refreshRequested;
  };
  const Case cases[] = {
      {"F5", kit::ShortcutKey::f5, {}, true, true},
      {"Ctrl+R", kit::ShortcutKey::r, {.ctrl = true}, true, true},
      {"Shift+F5", kit::ShortcutKey::f5, {.shift = true}, true, true},
      {"R alone", kit::ShortcutKey::r, {}, true, false},
      {"Ctrl+F5", kit::ShortcutKey::f5, {.ctrl = true}, true, false},
      {"Alt+F5", kit::ShortcutKey::f5, {.alt = true}, true, false},
      {"F5 during a lookup", kit::ShortcutKey::f5, {}, false, false},
      {"Ctrl+R during a lookup", kit::ShortcutKey::r, {.ctrl = true}, false, false},
  };
  build();
  for (const Case& c : cases) {
    if (c.enabled)
      app_->refreshEnabled.setNow(true);
    else
      app_->refreshEnabled.setNow(false);
    screen_->press(c.key, c.held);
    EXPECT_EQ(app_->manualCh.tryTake(), c.refreshRequested) << c.name;
  }
}

TEST_F(WindowTest, PickingAnEntryRunsTheHandlerEvenForTheEntryAlreadyShown) {
  build();
  ASSERT_TRUE(app_->reconfigCh.tryTake());
  for (const std::string label : {"1 minute", "1 minute"}) {
    screen_->click(intervalSelect().placed().center());
    // Entries list in table order: "1 minute" is the second.
    screen_->click(intervalSelect().entryRect(1).center());
    EXPECT_EQ(app_->statusLabel.get(), "Auto-refresh set to " + label);
    EXPECT_TRUE(app_->reconfigCh.tryTake()) << "the countdown restarts every time";
  }
  kit::MutexLock lock(app_->mu);
  EXPECT_EQ(app_->interval, std::chrono::seconds(60));
  // Within the write-gathering period of the start-up write: stored, on disk soon after.
  EXPECT_EQ(fapp_->preferences().intWithFallback(dnslens::intervalKey, 0), 60);
}

TEST_F(WindowTest, ThousandsOfAnswersKeepTheWindowOnTheScreenWithEveryControlReachable) {
  build();
  const ImVec2 workArea{1280, 1024};
  screen_->setWorkArea(workArea);
  dnslens::probeResult r = success({});
  for (int i = 0; i < 1500; ++i) {
    r.ips.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    r.ptrNames[r.ips.back()] = "host-" + std::to_string(i) + std::string(60, 'x') + ".example.";
    r.configured.push_back({"192.0.2." + std::to_string(i % 256)});
  }
  cycle(r);
  EXPECT_EQ(screen_->size().x, workArea.x);  // grown as far as it may, the rest clipped
  EXPECT_EQ(screen_->size().y, workArea.y);
  // The scroll areas give way until every row fits.
  kit::Widget& content = *app_->win.content();
  EXPECT_LE(content.minimumHeight(screen_->ctx(), workArea.x), workArea.y);
  EXPECT_GT(content.measure(screen_->ctx(), workArea.x).y, 10 * workArea.y);
  const kit::Rect& button = refreshButton().placed();
  EXPECT_FLOAT_EQ(button.max.x, workArea.x - screen_->ctx().size("padding"));
  EXPECT_LT(button.max.y, workArea.y - 150);  // the status, last update and history below
  screen_->click(button.center());
  EXPECT_TRUE(app_->manualCh.tryTake());
}

TEST(CorvaneTheme, AnswersItsOwnColoursAndTheDarkFallbackWhateverTheVariant) {
  const dnslens::corvaneTheme theme;
  struct Case {
    std::string name;
    kit::Variant variant;
    kit::Rgba expected;
  };
  const std::vector<Case> cases = {
      {"background", kit::Variant::light, kit::rgb(0x0D1117)},
      {"foreground", kit::Variant::dark, kit::rgb(0xC9D1D9)},
      {"primary", kit::Variant::light, kit::rgb(0x3FD99A)},
      {"hover", kit::Variant::light, kit::rgb(0x1F262E)},
      {"separator", kit::Variant::dark, kit::rgb(0x21262D)},
      {"placeholder", kit::Variant::dark, kit::rgb(0x8B949E)},
      {"disabledButton", kit::Variant::light, kit::rgb(0x28292E)},
      {"foregroundOnPrimary", kit::Variant::light, kit::rgb(0xFFFFFF)},
      {"Primary", kit::Variant::dark, kit::Rgba{}},
  };
  for (const auto& c : cases) EXPECT_EQ(theme.Color(c.name, c.variant), c.expected) << c.name;
  EXPECT_EQ(theme.Size("text"), 14);
  EXPECT_EQ(theme.Font({.bold = true, .monospace = true}), kit::FontFace::monospace);
}

}  // namespace

namespace {

TEST_F(WindowTest, TheOpenListClosesWithoutAPickAndAPressElsewhereStillActs) {
  struct Case {
    std::string name;
    std::function<void()> dismiss;
    bool refreshRequested;
  };
  const std::vector<Case> cases = {
      {"click outside", [this] { screen_->click(addressText().placed().center()); }, false},
      {"Escape", [this] { screen_->press(ImGuiKey_Escape); }, false},
      {"click on the button", [this] { screen_->click(refreshButton().placed().center()); }, true},
  };
  for (const auto& c : cases) {
    build();
    ASSERT_TRUE(app_->reconfigCh.tryTake());
    const std::string status = app_->statusLabel.get();
    screen_->click(intervalSelect().placed().center());
    ASSERT_TRUE(intervalSelect().popupOpen()) << c.name;
    const ImVec2 secondEntry = intervalSelect().entryRect(1).center();
    c.dismiss();
    EXPECT_EQ(app_->manualCh.tryTake(), c.refreshRequested) << c.name;

    // Closed for good: the pointer moves on and a click where an entry was picks nothing.
    screen_->click(secondEntry);
    EXPECT_FALSE(app_->reconfigCh.pending()) << c.name;
    EXPECT_EQ(app_->statusLabel.get(), status) << c.name;
  }
}

TEST_F(WindowTest, TheKeyboardMovesBetweenChooserAndButtonAndPicksFromTheList) {
  build();  // "5 minutes", the third entry, is selected
  ASSERT_TRUE(app_->reconfigCh.tryTake());

  // Tab takes the chooser; Enter opens the list on the current entry; Down and Enter pick
  // the next one.
  screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_Enter);
  screen_->press(ImGuiKey_DownArrow);
  screen_->press(ImGuiKey_Enter);
  EXPECT_EQ(app_->statusLabel.get(), "Auto-refresh set to 10 minutes");
  EXPECT_TRUE(app_->reconfigCh.tryTake());

  // Space opens it again, Escape closes it unpicked; Enter reopens it and Up and Space pick.
  screen_->press(ImGuiKey_Space);
  screen_->press(ImGuiKey_DownArrow);
  screen_->press(ImGuiKey_Escape);
  EXPECT_FALSE(app_->reconfigCh.pending());
  screen_->press(ImGuiKey_Enter);
  screen_->press(ImGuiKey_UpArrow);
  screen_->press(ImGuiKey_Space);
  EXPECT_EQ(app_->statusLabel.get(), "Auto-refresh set to 5 minutes");
  EXPECT_TRUE(app_->reconfigCh.tryTake());

  // Tab goes on to the button, Shift+Tab comes back to the chooser; from the button Tab goes
  // on to the history list and from there wraps around to the chooser.
  screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_Enter);
  EXPECT_TRUE(app_->manualCh.tryTake());
  screen_->press(ImGuiKey_Tab, {.shift = true});
  screen_->press(ImGuiKey_Space);  // opens the list: no refresh
  screen_->press(ImGuiKey_Escape);
  EXPECT_FALSE(app_->manualCh.pending());
  screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_Space);
  EXPECT_FALSE(app_->manualCh.pending());
  screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_Space);
  EXPECT_TRUE(intervalSelect().popupOpen());
  EXPECT_FALSE(app_->manualCh.pending());
  EXPECT_FALSE(app_->reconfigCh.pending());
  screen_->press(ImGuiKey_Escape);
}

// What Ctrl+C puts on the clipboard.
std::string copied(kit::HeadlessScreen& screen) {
  screen.press(ImGuiKey_C, {.ctrl = true});
  return ImGui::GetClipboardText();
}

bool isReport(const std::string& text) {
  return text.starts_with(dnslens::programVersion() +
                          "\nEffective upstream resolver, as whoami.akamai.net sees it: ");
}

// A selected history row is what Ctrl+C copies until a second click on it, a click on the
// list below the rows or Escape, wherever the focus is, ends the selection; then the report
// is copied again. A click elsewhere keeps it.
TEST_F(WindowTest, ASelectionEndsOnASecondClickABlankClickOrEscape) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool ends;
  };
  const auto onRows = [this](float y) {
    const kit::Rect& rows = historyList().placed();
    screen_->click({rows.min.x + 10, y < 0 ? rows.max.y + y : rows.min.y + y});
  };
  const Case cases[] = {
      {"the row clicked again", [&] { onRows(5); }, true},
      {"a click below the rows", [&] { onRows(-5); }, true},
      {"Escape", [this] { screen_->press(ImGuiKey_Escape); }, true},
      {"Escape after a click on the button",
       [this] {
         screen_->click(refreshButton().placed().center());
         screen_->press(ImGuiKey_Escape);
       },
       true},
      {"a click on the address", [this] { screen_->click(addressText().placed().center()); },
       false},
      {"Escape closing the chooser's list",
       [this] {
         screen_->click(intervalSelect().placed().center());
         screen_->press(ImGuiKey_Escape);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    cycle(success({"192.0.2.1"}));
    cycle(success({"198.51.100.7"}));
    const std::vector<std::string> lines = app_->history.get();
    onRows(5);
    ASSERT_EQ(copied(*screen_), lines[0]);
    c.act();
    const std::string after = copied(*screen_);
    if (c.ends)
      EXPECT_TRUE(isReport(after)) << after;
    else
      EXPECT_EQ(after, lines[0]);
  }
}

// Tab reaches the history list after the button; the arrows select its rows, which Ctrl+C
// copies, and Escape ends the selection.
TEST_F(WindowTest, TheKeyboardSelectsHistoryRowsForCtrlC) {
  build();
  cycle(success({"192.0.2.1"}));
  cycle(success({"198.51.100.7"}));
  const std::vector<std::string> lines = app_->history.get();
  for (int i = 0; i < 3; ++i) screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_DownArrow);
  EXPECT_EQ(copied(*screen_), lines[0]);
  screen_->press(ImGuiKey_DownArrow);
  EXPECT_EQ(copied(*screen_), lines[1]);
  screen_->press(ImGuiKey_UpArrow);
  EXPECT_EQ(copied(*screen_), lines[0]);
  screen_->press(ImGuiKey_Escape);
  EXPECT_TRUE(isReport(copied(*screen_)));
  EXPECT_EQ(intervalSelect().selected(), "5 minutes") << "the arrows were the list's";
}

// The arrows never move focus: on the closed chooser they change nothing, and Alt+Down opens
// its list; on the button they leave it focused.
TEST_F(WindowTest, ArrowsLeaveFocusWhereItIs) {
  build();
  ASSERT_TRUE(app_->reconfigCh.tryTake());
  screen_->press(ImGuiKey_Tab);
  for (const ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow}) {
    screen_->press(key);
    EXPECT_FALSE(intervalSelect().popupOpen());
  }
  EXPECT_EQ(intervalSelect().selected(), "5 minutes");
  screen_->press(ImGuiKey_DownArrow, {.alt = true});
  EXPECT_TRUE(intervalSelect().popupOpen());
  screen_->press(ImGuiKey_Escape);
  EXPECT_FALSE(app_->reconfigCh.pending());

  screen_->press(ImGuiKey_Tab);
  for (const ImGuiKey key : {ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_UpArrow}) {
    screen_->press(key);
  }
  screen_->press(ImGuiKey_Space);
  EXPECT_TRUE(app_->manualCh.tryTake()) << "the button lost focus";
}

}  // namespace

namespace {

bool inside(const kit::Rect& r, ImVec2 size) {
  return r.min.x >= 0 && r.min.y >= 0 && r.max.x <= size.x && r.max.y <= size.y;
}

// A screen too small for the column, and one where a display scale of 2 makes it taller than
// the screen: the window stays on it, and the column scrolls to each of its edges and to every
// control.
TEST_F(WindowTest, AColumnLargerThanTheScreenScrollsToEveryControl) {
  struct Case {
    float scale;
    ImVec2 screen;
    bool wider;  // than the screen too
  };
  for (const Case& c : {Case{1, {320, 240}, true}, Case{2, {1600, 1200}, false}}) {
    SCOPED_TRACE(c.scale);
    build(c.scale);
    const ImVec2 natural = screen_->size();
    const ImVec2 view{std::min(natural.x, c.screen.x), std::min(natural.y, c.screen.y)};
    ASSERT_LT(view.y, natural.y);
    screen_->setWorkArea(c.screen);
    screen_->resize(view);  // where the window opens on that screen
    screen_->frame();
    ASSERT_EQ(screen_->size().x, view.x);
    ASSERT_EQ(screen_->size().y, view.y);
    const kit::Widget& column = *app_->win.content();
    EXPECT_GT(column.placed().height(), view.y) << "the column fits: nothing to show";
    EXPECT_EQ(column.placed().width() > view.x, c.wider);

    // The wheel reaches the column's bottom and right edges, and comes back to its corner.
    const ImVec2 pointer{view.x / 2, view.y / 2};
    screen_->wheel(pointer, {0, 100});
    EXPECT_FLOAT_EQ(column.placed().max.y, view.y);
    screen_->wheel(pointer, {100, 0});
    EXPECT_FLOAT_EQ(column.placed().max.x, view.x);
    screen_->wheel(pointer, {-100, -100});
    EXPECT_FLOAT_EQ(column.placed().min.x, 0);
    EXPECT_FLOAT_EQ(column.placed().min.y, 0);

    // Tab brings each control into view, where the pointer and the keyboard work it.
    screen_->press(ImGuiKey_Tab);
    EXPECT_TRUE(inside(intervalSelect().placed(), view));
    screen_->press(ImGuiKey_Tab);
    EXPECT_TRUE(inside(refreshButton().placed(), view));
    screen_->click(refreshButton().placed().center());
    EXPECT_TRUE(app_->manualCh.tryTake());
  }
}

// The list opens below the chooser where it fits, else above it, else on the side with more
// room, shortened and scrolling; it never leaves the window and every entry can be picked.
TEST_F(WindowTest, TheChoosersListStaysInsideTheWindowNearItsEdges) {
  struct Case {
    const char* name;
    float height;  // of the window; 0: just below the chooser
    bool below;
  };
  for (const Case& c : {Case{"room below", 680, true}, Case{"room above only", 0, false},
                        Case{"room on neither side, more above", 120, false}}) {
    SCOPED_TRACE(c.name);
    build();
    ASSERT_TRUE(app_->reconfigCh.tryTake());
    const kit::Select& chooser = intervalSelect();
    const float height = c.height > 0 ? c.height : chooser.placed().max.y + 20;
    screen_->setWorkArea({screen_->size().x, height});
    screen_->resize({screen_->size().x, height});
    screen_->press(ImGuiKey_Tab);  // the chooser, scrolled into view
    screen_->press(ImGuiKey_Enter);
    ASSERT_TRUE(chooser.popupOpen());
    EXPECT_TRUE(inside(chooser.listRect(), screen_->size()));
    EXPECT_EQ(chooser.listRect().min.y > chooser.placed().center().y, c.below);
    // The last entry, reached with the keyboard, shows whole inside the list and is picked.
    for (int i = 0; i < 7; ++i) screen_->press(ImGuiKey_DownArrow);
    const kit::Rect last = chooser.entryRect(6);
    EXPECT_GE(last.min.y, chooser.listRect().min.y - 0.5f);
    EXPECT_LE(last.max.y, chooser.listRect().max.y + 0.5f);
    screen_->click(last.center());
    EXPECT_EQ(chooser.selected(), "1 hour");
    EXPECT_TRUE(app_->reconfigCh.tryTake());
  }
}

// Every address of `ips`, in order, as found whole in `lines`, none wider than `width`.
std::vector<std::string> wholeAddresses(const std::vector<std::string_view>& lines,
                                        const std::vector<std::string>& ips, kit::FontAt font,
                                        float width) {
  std::vector<std::string> found;
  for (const auto line : lines) {
    EXPECT_LE(kit::measureText(font, line).x, width) << line;
    for (const auto& ip : ips) {
      if (line.find(ip) != std::string_view::npos) found.push_back(ip);
    }
  }
  return found;
}

// Long IPv6 addresses at a capped width: every address shows whole on a line of the large
// text and of the history row, none cut at the window's edge.
TEST_F(WindowTest, AddressLinesWiderThanTheScreenBreakBetweenAddresses) {
  const auto v6 = [](int i) {
    char text[48];
    std::snprintf(text, sizeof text, "2001:db8:aaaa:bbbb:cccc:dddd:eeee:%04x", i);
    return std::string(text);
  };
  for (const int count : {3, 2000}) {
    SCOPED_TRACE(count);
    build();
    const ImVec2 workArea{1600, 1200};
    screen_->setWorkArea(workArea);
    std::vector<std::string> ips;
    for (int i = 0; i < count; ++i) ips.push_back(v6(i));
    cycle(success(ips));
    EXPECT_EQ(screen_->size().x, workArea.x);

    const kit::Ctx& c = screen_->ctx();
    const kit::Text& text = addressText();
    EXPECT_LE(text.placed().max.x, workArea.x);
    EXPECT_GT(text.shownLines().size(), 1u);
    EXPECT_EQ(wholeAddresses(text.shownLines(), ips, c.font({.bold = true, .monospace = true}, 30),
                             text.placed().width()),
              ips);

    const kit::List& history = historyList();
    EXPECT_LE(history.placed().max.x, workArea.x);
    EXPECT_EQ(wholeAddresses(history.shownLines(0), ips, c.font({}, 14),
                             history.placed().width() - 2 * c.size("innerPadding")),
              ips);
  }
}

}  // namespace
