#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/headless.h"
#include "kit/metadata.h"
#include "kit/widgets.h"

namespace {

// A chooser above a list, in a real application object on a private configuration folder.
class HeadlessWidgets : public testing::Test {
 protected:
  HeadlessWidgets() {
    char pattern[] = "/tmp/kit-test-XXXXXX";
    home_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    kit::AppMetadata identity;
    identity.id = "org.example.kit-test";
    kit::setMetadata(identity);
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

  ~HeadlessWidgets() override {
    // The store would make the folder again as it goes.
    screen_.reset();
    items_.reset();
    app_.reset();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home_);
  }

  std::filesystem::path home_;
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

  const kit::Rect& area = list_->placed();
  const float rowStep = area.height() / 3;
  screen_->click({area.center().x, area.min.y + rowStep * 1.5f});
  EXPECT_EQ(list_->selectedRow(), 1);

  items_->set({"only"});  // the selected row is gone
  screen_->frame();
  EXPECT_EQ(list_->rows(), std::vector<std::string>{"only"});
  EXPECT_EQ(list_->selectedRow(), -1);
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

}  // namespace
