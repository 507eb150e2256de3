#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/application.h"
#include "kit/ui/headless.h"
#include "kit/ui/widgets.h"
#include "support/private_config.h"

namespace {

// A chooser above a list, in a real application object on a private configuration folder.
class HeadlessWidgets : public testing::Test {
 protected:
  HeadlessWidgets() {
    app_ = std::make_unique<kit::Application>();
    items_ = std::make_unique<kit::BoundStringList>(app_->jobs());
    chooser_ = std::make_shared<kit::Select>(
        std::vector<std::string>{"a", "b", "c"},
        [this](const std::string& picked) { picks_.push_back(picked); });
    chooser_->setPlaceholder("(pick)");
    list_ = std::make_shared<kit::List>(*items_);
    auto& window = app_->newWindow("test");
    window.setContent(std::make_shared<kit::VBox>(std::vector<kit::WidgetPtr>{chooser_, list_}));
    screen_ = std::make_unique<kit::HeadlessScreen>(*app_);
    screen_->frame();
  }

  // First, so that it goes last: a running store would make the folder again.
  PrivateConfig config_;
  std::unique_ptr<kit::Application> app_;
  std::unique_ptr<kit::BoundStringList> items_;
  std::shared_ptr<kit::Select> chooser_;
  std::shared_ptr<kit::List> list_;
  std::unique_ptr<kit::HeadlessScreen> screen_;
  std::vector<std::string> picks_;
};

TEST_F(HeadlessWidgets, ChooserPicksFromItsListAndTheProgramCanSelectOnlyKnownEntries) {
  EXPECT_EQ(chooser_->selected(), "");
  screen_->click(chooser_->placed().center());
  ASSERT_TRUE(chooser_->popupOpen());
  const kit::Rect third = chooser_->entryRect(2);
  EXPECT_FLOAT_EQ(third.min.x, chooser_->placed().min.x);  // directly below, as wide
  EXPECT_FLOAT_EQ(third.max.x, chooser_->placed().max.x);
  screen_->click(third.center());
  EXPECT_FALSE(chooser_->popupOpen());
  EXPECT_EQ(chooser_->selected(), "c");

  chooser_->setSelected("zzz");
  EXPECT_EQ(chooser_->selected(), "c");
  chooser_->setSelected("a");
  EXPECT_EQ(picks_, (std::vector<std::string>{"c", "a"}));
}

TEST_F(HeadlessWidgets, ListFollowsItsBoundItemsAndSelectsTheClickedRow) {
  items_->set({"first", "second", "third"});
  screen_->frame();
  ASSERT_EQ(list_->rows().size(), 3u);
  EXPECT_EQ(list_->selectedRow(), -1);

  screen_->click(list_->placed().center());  // the middle one of three rows
  EXPECT_EQ(list_->selectedRow(), 1);

  items_->set({"only"});  // the selected row is gone
  screen_->frame();
  EXPECT_EQ(list_->rows(), std::vector<std::string>{"only"});
  EXPECT_EQ(list_->selectedRow(), -1);
}

// A click on row 0, then Down `row` times: row `row` selected as a user would.
void selectRow(kit::HeadlessScreen& screen, const kit::List& list, int row) {
  screen.click({list.placed().min.x + 5, list.placed().min.y + 5});
  for (int i = 0; i < row; ++i) screen.press(ImGuiKey_DownArrow);
}

// New history lines arrive at the top and the oldest leave at the bottom: the selection keeps
// its entry, also beside another row of the same text, and ends when its entry left.
TEST_F(HeadlessWidgets, TheSelectionStaysWithItsEntryWhenRowsComeAndGo) {
  using Rows = std::vector<std::string>;
  struct Case {
    const char* name;
    Rows before;
    int selected;
    Rows after;
    int expected;
  };
  const Case cases[] = {
      {"unchanged", {"a", "b", "c"}, 1, {"a", "b", "c"}, 1},
      {"one line on top", {"b", "c"}, 0, {"a", "b", "c"}, 1},
      {"two on top, the oldest gone", {"a", "b", "c"}, 0, {"x", "y", "a"}, 2},
      {"its entry gone at the bottom", {"a", "b", "c"}, 2, {"x", "a", "b"}, -1},
      {"an equal line on top", {"a", "b"}, 0, {"a", "a", "b"}, 1},
      {"a line taken from the top", {"a", "b", "c"}, 2, {"b", "c"}, 1},
      {"all replaced", {"a", "b"}, 0, {"x", "y"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    items_->set({});
    screen_->frame();
    items_->set(c.before);
    screen_->frame();
    selectRow(*screen_, *list_, c.selected);
    ASSERT_EQ(list_->selectedRow(), c.selected);
    items_->set(c.after);
    screen_->frame();
    EXPECT_EQ(list_->selectedRow(), c.expected);
  }
}

// Tab reaches the list after the chooser; Down and Up move the selection within the rows,
// starting on the first, and Escape clears it.
TEST_F(HeadlessWidgets, TheKeyboardMovesTheListsSelection) {
  items_->set({"first", "second", "third"});
  screen_->frame();
  screen_->press(ImGuiKey_Tab);
  screen_->press(ImGuiKey_Tab);
  struct Step {
    ImGuiKey key;
    int selected;
  };
  const Step steps[] = {{ImGuiKey_UpArrow, 0},   {ImGuiKey_DownArrow, 1}, {ImGuiKey_DownArrow, 2},
                        {ImGuiKey_DownArrow, 2}, {ImGuiKey_UpArrow, 1},   {ImGuiKey_Escape, -1},
                        {ImGuiKey_DownArrow, 0}, {ImGuiKey_UpArrow, 0}};
  for (const Step& step : steps) {
    screen_->press(step.key);
    EXPECT_EQ(list_->selectedRow(), step.selected) << "after key " << step.key;
  }
  EXPECT_FALSE(chooser_->popupOpen()) << "the arrows were the list's";
}

// Taps whose presses and releases all arrive before one frame, as from automation or a remote
// desktop: every one reaches the list and the window's Ctrl+C, in order.
TEST_F(HeadlessWidgets, TapsQueuedBetweenTwoFramesAreAllTaken) {
  items_->set({"a", "b", "c", "d", "e", "f"});
  screen_->frame();
  int copies = 0;
  app_->window()->setOnCopy([&] {
    ++copies;
    return std::string("copied");
  });
  selectRow(*screen_, *list_, 0);
  for (int i = 0; i < 4; ++i) screen_->tap(ImGuiKey_DownArrow);
  screen_->settle();
  EXPECT_EQ(list_->selectedRow(), 4);

  for (const ImGuiKey key : {ImGuiKey_UpArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow})
    screen_->tap(key);
  for (int i = 0; i < 3; ++i) screen_->tap(ImGuiKey_C, {.ctrl = true});
  screen_->settle();
  EXPECT_EQ(list_->selectedRow(), 3);
  EXPECT_EQ(copies, 3);
}

// Whether the last frame drew anything in `colour`.
bool drewColour(ImU32 colour) {
  const ImDrawData* drawn = ImGui::GetDrawData();
  for (int i = 0; i < drawn->CmdListsCount; ++i) {
    for (const ImDrawVert& vertex : drawn->CmdLists[i]->VtxBuffer) {
      if (vertex.col == colour) return true;
    }
  }
  return false;
}

// The list shows focus, in the chooser's focus colour, only once the keyboard moved focus to
// it: a click that selects a row leaves the look as it was.
TEST_F(HeadlessWidgets, TheListShowsFocusOnlyAfterTheKeyboardMovedIt) {
  items_->set({"first", "second"});
  screen_->frame();
  const ImU32 focusFill = screen_->ctx().color("focus");
  const ImVec2 firstRow{list_->placed().min.x + 5, list_->placed().min.y + 5};
  screen_->click(firstRow);
  EXPECT_FALSE(drewColour(focusFill));
  screen_->press(ImGuiKey_Tab);  // around to the chooser
  screen_->press(ImGuiKey_Tab);  // and on to the list
  EXPECT_TRUE(drewColour(focusFill));
  screen_->click(firstRow);
  EXPECT_FALSE(drewColour(focusFill));
}

// A megabyte-long word, once wrapped in a scroll area and once on a single line running past
// the window's edge: a frame draws, and reserves room for, only what shows.
TEST_F(HeadlessWidgets, AHugeLabelCostsAFrameOnlyWhatShows) {
  const std::string word(1 << 20, 'x');
  auto wrapped = std::make_shared<kit::Label>(word, kit::Wrapping::words);
  auto single = std::make_shared<kit::Label>(word);
  app_->window()->setContent(std::make_shared<kit::VBox>(
      std::vector<kit::WidgetPtr>{std::make_shared<kit::VScroll>(wrapped, 150), single}));
  screen_->setWorkArea({600, 400});
  screen_->resize({600, 400});
  screen_->frame();
  EXPECT_EQ(screen_->size().x, 600);
  EXPECT_GT(wrapped->measure(screen_->ctx(), 600).y, 100000);  // it did wrap
  const ImDrawData* drawn = ImGui::GetDrawData();
  EXPECT_LT(drawn->TotalVtxCount, 50000);
  for (int i = 0; i < drawn->CmdListsCount; ++i)
    EXPECT_LT(drawn->CmdLists[i]->VtxBuffer.Capacity, 200000);
}

// Places its child at its natural size, `x` pixels right of where it is placed itself.
class Shifted final : public kit::Widget {
 public:
  Shifted(kit::WidgetPtr child, float x) : child_(std::move(child)), x_(x) {}
  ImVec2 measure(const kit::Ctx& c, float) override {
    const ImVec2 s = child_->measure(c, 0);
    return {x_ + s.x, s.y};
  }

 protected:
  void draw(kit::Frame& f, kit::Rect r) override {
    const ImVec2 s = child_->measure(f.ctx(), 0);
    child_->place(f, {{r.min.x + x_, r.min.y}, {r.min.x + x_ + s.x, r.min.y + s.y}});
  }

 private:
  kit::WidgetPtr child_;
  float x_;
};

TEST(HeadlessChooser, ShowsThePlaceholderAndEveryEntryWholeAtItsNaturalWidthAnywhere) {
  const PrivateConfig config;
  const std::vector<std::string> entries = {"30 seconds", "1 minute",   "5 minutes", "10 minutes",
                                            "15 minutes", "30 minutes", "1 hour"};
  for (const float x : {0.0f, 0.3f, 101.7f}) {
    kit::Application app;
    auto chooser = std::make_shared<kit::Select>(entries, nullptr);
    chooser->setPlaceholder("(Select one)");
    app.newWindow("test").setContent(std::make_shared<Shifted>(chooser, x));
    kit::HeadlessScreen screen(app);
    screen.frame();
    EXPECT_EQ(chooser->shownText(), "(Select one)") << "at " << x;
    for (const auto& entry : entries) {
      chooser->setSelected(entry);
      screen.frame();
      EXPECT_EQ(chooser->shownText(), entry) << "at " << x;
    }
  }
}

// A list in a scroll area 100 units high, the window's whole content.
class ScrolledList : public ::testing::Test {
 protected:
  ScrolledList() { app.newWindow("test").setContent(scroll); }

  const PrivateConfig config;
  kit::Application app;
  kit::BoundStringList items{app.jobs()};
  std::shared_ptr<kit::List> list = std::make_shared<kit::List>(items);
  std::shared_ptr<kit::VScroll> scroll = std::make_shared<kit::VScroll>(list, 100);
};

TEST_F(ScrolledList, TheBarIsThinUntilThePointerIsOverItThenItsHandleWidens) {
  kit::HeadlessScreen screen(app);
  screen.frame();
  EXPECT_EQ(scroll->handle().width(), 0) << "no bar while everything fits";

  items.set(std::vector<std::string>(20, "row"));
  screen.frame();
  const kit::Rect area = scroll->placed();
  EXPECT_FLOAT_EQ(scroll->handle().width(), screen.ctx().size("scrollBarSmall"));
  EXPECT_FLOAT_EQ(scroll->handle().min.y, area.min.y);

  // The first row is highlighted under the pointer, but not where the bar lies over it.
  screen.point({area.min.x + 10, area.min.y + 10});
  EXPECT_EQ(list->hoveredRow(), 0);
  screen.point({area.max.x - 2, area.min.y + 10});
  EXPECT_EQ(list->hoveredRow(), -1);

  // Over the strip the handle is as wide as the bar; a click on the track below it scrolls
  // the list to the end.
  const float strip = area.max.x - screen.ctx().size("scrollBar") / 2;
  screen.click({strip, scroll->handle().center().y});
  EXPECT_FLOAT_EQ(scroll->handle().width(), screen.ctx().size("scrollBar"));
  EXPECT_FLOAT_EQ(scroll->handle().max.x, area.max.x);
  screen.click({strip, area.max.y - 1});                  // on the track below the handle
  EXPECT_NEAR(scroll->handle().max.y, area.max.y, 0.5f);  // ImGui scrolls by whole pixels
}

// The arrows bring the row they select into view, down to the last and up to the first.
TEST_F(ScrolledList, TheKeyboardScrollsTheSelectedRowIntoView) {
  kit::HeadlessScreen screen(app);
  items.set(std::vector<std::string>(20, "row"));
  screen.frame();
  const kit::Rect area = scroll->placed();
  screen.press(ImGuiKey_Tab);
  for (int i = 0; i < 20; ++i) screen.press(ImGuiKey_DownArrow);
  EXPECT_EQ(list->selectedRow(), 19);
  EXPECT_NEAR(list->placed().max.y, area.max.y, 0.5f) << "scrolled to the end";
  for (int i = 0; i < 19; ++i) screen.press(ImGuiKey_UpArrow);
  EXPECT_EQ(list->selectedRow(), 0);
  EXPECT_NEAR(list->placed().min.y, area.min.y, 0.5f) << "scrolled back to the top";
}

}  // namespace

namespace {

// Heights summed and split again in floating point may leave an area a hair shorter than its
// content: that is no overflow.
TEST(HeadlessScroll, AFittedAreaWhoseContentFitsShowsNoBar) {
  const PrivateConfig config;
  kit::Application app;
  std::vector<std::shared_ptr<kit::VScroll>> scrolls;
  std::vector<kit::WidgetPtr> rows;
  for (const char* text : {"one line", "192.0.2.53", "another line of text"}) {
    auto label = std::make_shared<kit::Label>(text, kit::Wrapping::words);
    scrolls.push_back(std::make_shared<kit::VScroll>(label, 60, kit::VScroll::Sizing::fitted));
    auto body = std::make_shared<kit::VBox>(std::vector<kit::WidgetPtr>{
        std::make_shared<kit::Text>("—", kit::rgb(0x3FD99A), 30,
                                    kit::TextStyle{.bold = true, .monospace = true}),
        scrolls.back()});
    rows.push_back(std::make_shared<kit::Card>("Title", "a subtitle of some length", body));
    rows.push_back(std::make_shared<kit::Separator>());
    rows.push_back(std::make_shared<kit::Label>("Status", kit::Wrapping::off));
  }
  app.newWindow("test").setContent(
      std::make_shared<kit::Padded>(std::make_shared<kit::VBox>(rows)));
  kit::HeadlessScreen screen(app);
  for (const float width : {580.0f, 628.0f, 601.3f, 777.7f}) {
    screen.resize({width, 300});
    screen.frame();
    for (const auto& scroll : scrolls) {
      EXPECT_EQ(scroll->handle().width(), 0) << "at width " << width;
    }
  }
}

}  // namespace

namespace {

// Takes `height` pixels and draws nothing: what follows it starts between two pixels.
class Strut final : public kit::Widget {
 public:
  explicit Strut(float height) : height_(height) {}
  ImVec2 measure(const kit::Ctx&, float) override { return {0, height_}; }

 protected:
  void draw(kit::Frame&, kit::Rect) override {}

 private:
  float height_;
};

struct Box {
  ImVec2 min{FLT_MAX, FLT_MAX};
  ImVec2 max{-FLT_MAX, -FLT_MAX};
  void add(ImVec2 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
};

// The boxes of the last frame's solid rectangles (four vertices each) in `colour`.
std::vector<Box> rectanglesIn(ImU32 colour) {
  std::vector<Box> boxes;
  const ImDrawData* drawn = ImGui::GetDrawData();
  for (int i = 0; i < drawn->CmdListsCount; ++i) {
    const auto& vertices = drawn->CmdLists[i]->VtxBuffer;
    for (int v = 0; v + 3 < vertices.Size; ++v) {
      if (vertices[v].col != colour) continue;
      Box box;
      for (int corner = 0; corner < 4; ++corner) box.add(vertices[v + corner].pos);
      boxes.push_back(box);
      v += 3;
    }
  }
  return boxes;
}

// The box around every vertex drawn in `colour` in the last frame.
Box extentOf(ImU32 colour) {
  Box box;
  const ImDrawData* drawn = ImGui::GetDrawData();
  for (int i = 0; i < drawn->CmdListsCount; ++i) {
    for (const ImDrawVert& vertex : drawn->CmdLists[i]->VtxBuffer)
      if (vertex.col == colour) box.add(vertex.pos);
  }
  return box;
}

// Whether `box`'s edges lie between device pixels (vertices carry float noise).
bool onWholePixels(const Box& box) {
  const auto whole = [](float v) { return std::abs(v - std::round(v)) < 0.01f; };
  return whole(box.min.x) && whole(box.min.y) && whole(box.max.x) && whole(box.max.y);
}

// At 1.5 a separator one unit thick is 1.5 pixels: laid between pixels it showed 2 pixels
// tall in one place and 1 in another, and card outlines blurred across two pixels.
TEST(HeadlessScale, SeparatorsAndCardEdgesLieOnWholePixelsAtAFractionalScale) {
  const PrivateConfig config;
  kit::Application app;
  kit::BoundStringList rows(app.jobs());
  auto column = std::make_shared<kit::VBox>(std::vector<kit::WidgetPtr>{
      std::make_shared<Strut>(10.3f), std::make_shared<kit::Separator>(),
      std::make_shared<kit::Label>("above"), std::make_shared<kit::Separator>(),
      std::make_shared<kit::Card>("Title", "subtitle", std::make_shared<kit::List>(rows)),
      std::make_shared<kit::Separator>()});
  app.newWindow("test").setContent(column);
  kit::HeadlessScreen screen(app, 1.5f);
  rows.set({"one", "two", "three"});
  screen.frame();

  const kit::Ctx& c = screen.ctx();
  const std::vector<Box> separators = rectanglesIn(c.color("separator"));
  ASSERT_EQ(separators.size(), 5u) << "three separators and two between the list's rows";
  for (const Box& s : separators) {
    EXPECT_TRUE(onWholePixels(s)) << "separator at y " << s.min.y;
    EXPECT_FLOAT_EQ(s.max.y - s.min.y, separators[0].max.y - separators[0].min.y)
        << "separator at y " << s.min.y;
  }
  // The card's shadow: one-pixel outlines, each layer in its own alpha, whose vertices lie
  // on whole pixels only when the outline does.
  const kit::Rgba shadow = c.rgba("shadow");
  for (int layer = 1; layer <= 3; ++layer) {
    const Box outline = extentOf(IM_COL32(shadow.r, shadow.g, shadow.b, shadow.a / (layer + 1)));
    EXPECT_TRUE(onWholePixels(outline)) << "shadow layer " << layer << " at y " << outline.min.y;
  }
}

}  // namespace
