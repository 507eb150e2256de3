#include "kit/ui/tooltip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/application.h"
#include "kit/ui/headless.h"
#include "kit/ui/text_layout.h"
#include "kit/ui/widget_drawing.h"
#include "kit/ui/widgets.h"
#include "support/private_config.h"

namespace {

const ImVec2 screenSize{800, 600};

// `count` lines, each "<prefix><i>" padded with "x" to `width` bytes.
std::string numberedLines(std::size_t count, std::size_t width = 0, const char* prefix = "line ") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = prefix + std::to_string(i);
    if (line.size() < width) line.append(width - line.size(), 'x');
    text += (i ? "\n" : "") + line;
  }
  return text;
}

// Each line shown, its cells joined by tabs again.
std::vector<std::string> shownLines(const kit::Tooltip& tip) {
  std::vector<std::string> lines;
  for (const auto& cells : tip.shownLines()) {
    std::string line = cells[0].text;
    for (std::size_t k = 1; k < cells.size(); ++k) line += "\t" + cells[k].text;
    lines.push_back(line);
  }
  return lines;
}

bool covers(const kit::Tooltip& tip, ImVec2 p) {
  return p.x >= tip.shownMin().x && p.x <= tip.shownMax().x && p.y >= tip.shownMin().y &&
         p.y <= tip.shownMax().y;
}

// A window as large as an 800 × 600 screen, filled by a label whose tooltip is tip_.
class TooltipTest : public testing::Test {
 protected:
  TooltipTest() {
    auto label = std::make_shared<kit::Label>(numberedLines(60, 0, "row "));
    label->setTooltip([this] { return tip_; });
    window_.setContent(label);
    screen_.setWorkArea(screenSize);
    screen_.resize(screenSize);
    screen_.frame();
  }

  // The tooltip once the pointer has rested at `p` with `tip` offered.
  const kit::Tooltip& shownAt(ImVec2 p, std::string tip) {
    tip_ = std::move(tip);
    screen_.point(p);
    screen_.pass(0.6f);
    return screen_.tooltip();
  }

  kit::FontAt font() const { return kit::textFont(screen_.ctx()); }
  float width(std::string_view text) const { return kit::measureText(font(), text).x; }

  const PrivateConfig config_;
  kit::Application app_;
  kit::Window& window_ = app_.newWindow("test");
  kit::HeadlessScreen screen_{app_};
  std::string tip_;
};

// 40 lines on a 600-pixel window used to run past its bottom edge, the last shown cut in half
// and nothing saying that more were left out.
TEST_F(TooltipTest, LinesThatDoNotFitGiveWayToALastLineSayingHowManyAreLeftOut) {
  struct Case {
    std::size_t lines;
    bool copies;  // the window copies on Ctrl+C
  };
  const Case cases[] = {{3, true}, {40, true}, {2040, true}, {40, false}};
  const float pad = screen_.ctx().size("innerPadding");
  const float step = font().lineHeight + screen_.ctx().size("lineSpacing");
  ASSERT_NE(font().font->FindGlyphNoFallback(0x2026), nullptr) << "the atlas draws \u2026";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, copies " << c.copies);
    window_.setOnCopy(c.copies ? [] { return std::string("all"); }
                               : std::function<std::string()>{});
    const std::string text = numberedLines(c.lines);
    const kit::Tooltip& tip = shownAt({100, 300}, text);
    const std::vector<std::string> shown = shownLines(tip);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(tip.shownText(), text);
    EXPECT_GE(tip.shownMin().y, 0);
    EXPECT_LE(tip.shownMax().y, screenSize.y);
    for (const auto& cells : tip.shownLines())
      EXPECT_LE(cells[0].at.y + font().lineHeight, tip.shownMax().y - pad + 0.01f) << "cut";
    const std::vector<std::string_view> all = kit::splitLines(text);
    if (c.lines <= 3) {
      EXPECT_EQ(shown, std::vector<std::string>(all.begin(), all.end()));
      continue;
    }
    const std::size_t kept = shown.size() - 1;
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.end() - 1),
              std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(kept)));
    EXPECT_EQ(shown.back(), "\u2026 and " + std::to_string(c.lines - kept) + " more" +
                                (c.copies ? " (Ctrl+C copies all)" : ""));
    EXPECT_GT(tip.shownMax().y - tip.shownMin().y + step, screenSize.y) << "room for another";
  }
}

// A box with room neither above nor below the pointer used to sit at the window's top, over
// the pointer and the text under it.
TEST_F(TooltipTest, TheBoxSitsBelowAboveOrBesideThePointerButNeverOverIt) {
  enum class Side { below, above, right, left };
  struct Case {
    const char* what;
    ImVec2 pointer;
    std::size_t lines, width;  // of the tooltip, in lines and bytes
    Side side;
    bool wrapped;  // its lines go on, indented, on lines of their own
  };
  const Case cases[] = {
      {"short, near the top", {100, 100}, 3, 10, Side::below, false},
      {"short, near the bottom", {100, 560}, 3, 10, Side::above, false},
      {"tall, left half", {100, 300}, 40, 10, Side::right, false},
      {"tall, right half", {700, 300}, 40, 10, Side::left, false},
      {"tall, near the top", {100, 20}, 40, 10, Side::right, false},
      {"tall and wider than either side", {400, 300}, 40, 120, Side::left, true},
      {"wider than the window", {400, 100}, 3, 200, Side::below, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kit::Tooltip& tip = shownAt(c.pointer, numberedLines(c.lines, c.width));
    ASSERT_FALSE(tip.shownText().empty());
    EXPECT_FALSE(covers(tip, c.pointer));
    EXPECT_GE(tip.shownMin().x, 0);
    EXPECT_GE(tip.shownMin().y, 0);
    EXPECT_LE(tip.shownMax().x, screenSize.x);
    EXPECT_LE(tip.shownMax().y, screenSize.y);
    switch (c.side) {
      case Side::below:
        EXPECT_GT(tip.shownMin().y, c.pointer.y);
        break;
      case Side::above:
        EXPECT_LT(tip.shownMax().y, c.pointer.y);
        break;
      case Side::right:
        EXPECT_GT(tip.shownMin().x, c.pointer.x);
        break;
      case Side::left:
        EXPECT_LT(tip.shownMax().x, c.pointer.x);
        break;
    }
    const float pad = screen_.ctx().size("innerPadding");
    bool indented = false;
    for (const auto& cells : tip.shownLines()) {
      const auto& last = cells.back();
      EXPECT_LE(last.at.x + width(last.text), tip.shownMax().x - pad + 0.01f) << last.text;
      indented = indented || cells[0].at.x > tip.shownLines()[0][0].at.x;
      if (last.text.starts_with("\u2026 and")) continue;
      EXPECT_FALSE(last.text.ends_with("\u2026")) << "cut: " << last.text;
    }
    EXPECT_EQ(indented, c.wrapped);
  }
}

// At the window's default width a check line with a realistic operator name used to end in
// "…" before its verdict; a line that does not fit wraps by words, indented, never cut.
TEST_F(TooltipTest, ALineThatDoesNotFitWrapsByWordsIndentedAndKeepsItsColumns) {
  const std::string check =
      "8.8.8.8 (Google Public DNS): intercepted \u2014 answered by AS64500 EXAMPLE-ISP - Example "
      "Broadband, ZZ instead of Google Public DNS. Something on your network (router, provider) "
      "answers DNS sent to other servers.";
  const std::string columns = "\u2022\t192.0.2.1\tAS64500 EXAMPLE-ISP - Example Broadband, ZZ";
  struct Case {
    const char* what;
    float windowWidth;
    std::string text;
    std::size_t cells;  // of the line's first row
  };
  const Case cases[] = {
      {"a check line at the default width", 580, "8.8.8.8  Google Public DNS\n" + check, 1},
      {"a row of columns in a narrow window", 300, columns + "\n\t198.51.100.7\tAS1 ONE", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen_.setWorkArea({c.windowWidth, 600});
    screen_.resize({c.windowWidth, 600});
    const kit::Tooltip& tip = shownAt({20, 40}, c.text);
    const auto& lines = tip.shownLines();
    const std::string_view wrappedLine = kit::splitLines(c.text)[c.cells == 1 ? 1 : 0];
    const std::size_t first = c.cells == 1 ? 1 : 0;  // the row the wrapped line starts on
    ASSERT_GT(lines.size(), kit::splitLines(c.text).size()) << "wrapped";
    ASSERT_EQ(lines[first].size(), c.cells);
    const float cellStart = lines[first].back().at.x;
    std::string words = lines[first].back().text;
    std::size_t row = first + 1;
    for (; row < lines.size() && lines[row].size() == 1 && lines[row][0].at.x > cellStart; ++row)
      words += " " + lines[row][0].text;
    EXPECT_GT(row, first + 1) << "continued, indented under the cell";
    std::string expected(wrappedLine.substr(wrappedLine.rfind('\t') + 1));
    EXPECT_EQ(words, expected) << "every word, in order";
    for (const auto& cells : lines) {
      const auto& last = cells.back();
      EXPECT_LE(last.at.x + width(last.text), tip.shownMax().x + 0.01f) << last.text;
      EXPECT_LE(tip.shownMax().x, c.windowWidth);
    }
    if (c.cells == 3) {
      ASSERT_EQ(lines[row].size(), 3u) << "the next line";
      for (const std::size_t k : {1, 2}) EXPECT_EQ(lines[row][k].at.x, lines[0][k].at.x) << k;
    }
  }
}

TEST_F(TooltipTest, TabsSetCellsInColumnsAsWideAsTheirWidestCell) {
  const kit::Tooltip& tip = shownAt({100, 100},
                                    "\u2022\t10.0.0.1\tAS1 ONE\n"
                                    "\t192.168.100.200\tAS64500 TWO\n"
                                    "a line without tabs, longer than the columns before it");
  const auto& lines = tip.shownLines();
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[0].size(), 3u);
  ASSERT_EQ(lines[1].size(), 3u);
  const float gap = width("  ");
  for (const std::size_t k : {0, 1, 2}) EXPECT_EQ(lines[0][k].at.x, lines[1][k].at.x) << k;
  EXPECT_FLOAT_EQ(lines[0][1].at.x - lines[0][0].at.x, width("\u2022") + gap);
  EXPECT_FLOAT_EQ(lines[1][2].at.x - lines[1][1].at.x, width("192.168.100.200") + gap);
  EXPECT_EQ(lines[2][0].at.x, lines[0][0].at.x) << "a line's last cell sets no column";
  EXPECT_FLOAT_EQ(tip.shownMax().x - tip.shownMin().x,
                  width(lines[2][0].text) + 2 * screen_.ctx().size("innerPadding"));
}

// Items joined by four spaces, two to a line: the tooltip is given the item under the pointer.
TEST(TextTooltip, IsGivenTheItemUnderThePointer) {
  const PrivateConfig config;
  kit::Application app;
  auto text =
      std::make_shared<kit::Text>("192.0.2.1    198.51.100.7    203.0.113.9", kit::rgb(0x3FD99A),
                                  30, kit::TextStyle{.bold = true, .monospace = true}, "    ");
  text->setTooltip([](std::optional<std::size_t> item) {
    return item ? "item " + std::to_string(*item) : "none";
  });
  app.newWindow("test").setContent(text);
  kit::HeadlessScreen screen(app);
  const kit::FontAt font = screen.ctx().font({.bold = true, .monospace = true}, 30);
  const auto width = [&](std::string_view s) { return kit::measureText(font, s).x; };
  const float twoOnALine = width("192.0.2.1    198.51.100.7") + 1;
  screen.setWorkArea({twoOnALine, 300});
  screen.resize({twoOnALine, 300});
  screen.frame();
  ASSERT_EQ(text->shownLines().size(), 2u);
  const kit::Rect at = text->placed();
  const float first = at.min.y + font.lineHeight / 2, second = first + font.lineHeight + 4;
  const float gapStart = at.min.x + width("192.0.2.1"), gap = width("    ");
  struct Case {
    const char* what;
    ImVec2 pointer;
    const char* shown;
  };
  const Case cases[] = {
      {"on the first", {at.min.x + 5, first}, "item 0"},
      {"in the first half of the gap", {gapStart + gap / 4, first}, "item 0"},
      {"in the second half of the gap", {gapStart + gap * 3 / 4, first}, "item 1"},
      {"on the second", {gapStart + gap + 10, first}, "item 1"},
      {"on the next line", {at.min.x + 5, second}, "item 2"},
      {"past the end of the next line", {at.min.x + width("203.0.113.9") + gap, second}, "none"},
  };
  for (const Case& c : cases) {
    screen.point(c.pointer);
    screen.pass(0.6f);
    EXPECT_EQ(screen.tooltip().shownText(), c.shown) << c.what;
  }
}

}  // namespace
