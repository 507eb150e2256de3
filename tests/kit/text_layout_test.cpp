#include "kit/ui/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(SplitLines, GivesOneLineMoreThanLineFeeds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {"one line", {"one line"}},
      {"a\nb", {"a", "b"}},
      {"x\n", {"x", ""}},
      {"\n\n", {"", "", ""}},
      {"a b\r\nc", {"a b\r", "c"}},  // only line feeds split
  };
  for (const auto& c : cases) {
    const auto lines = kit::splitLines(c.text);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.text;
  }
}

// Every byte is 10 pixels wide, so widths are easy to reason about.
float tenPerByte(std::string_view s) {
  return 10.0f * static_cast<float>(s.size());
}

TEST(WrapWords, BreaksAtTheLastFittingSpaceOrInsideAnOverlongWord) {
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", 50, {""}},
      {"short", 50, {"short"}},
      {"one two three", 0, {"one two three"}},  // no width: no wrapping
      {"one two three", 70, {"one two", "three"}},
      {"one two three", 30, {"one", "two", "thr", "ee"}},
      {"abcdefgh", 30, {"abc", "def", "gh"}},
      {"a\nb c", 30, {"a", "b c"}},
      {"x\n", 30, {"x", ""}},
      {"µµµ", 40, {"µµ", "µ"}},  // never splits a UTF-8 sequence
      {"ab cd ef", 50, {"ab cd", "ef"}},
      {"ab cdefgh", 50, {"ab", "cdefg", "h"}},
      {" abcdef", 30, {"abc", "def"}},  // a leading space gives no empty line
      {"abc ", 30, {"abc", ""}},
  };
  for (const auto& c : cases) {
    const auto lines = kit::wrapWords(c.text, c.width, tenPerByte);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines)
        << c.text << " @" << c.width;
  }
}

TEST(WrapAtSeparators, BreaksOnlyAfterASeparatorAndKeepsItsMark) {
  struct Case {
    std::string text;
    std::string separator;
    float width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"aa, bb, cc", ", ", 100, {"aa, bb, cc"}},  // fits
      {"aa, bb, cc", ", ", 70, {"aa, bb,", "cc"}},
      {"aa, bb, cc", ", ", 50, {"aa,", "bb,", "cc"}},
      {"aa    bb    cc", "    ", 80, {"aa    bb", "cc"}},
      {"aa    bb    cc", "    ", 10, {"aa", "bb", "cc"}},  // items wider than the line
      {"aaaa, b", ", ", 30, {"aaaa,", "b"}},
      {"aa, bb", "", 30, {"aa, bb"}},   // no separator: never broken
      {"aa, bb", ", ", 0, {"aa, bb"}},  // no width: never broken
      {"", ", ", 30, {""}},
  };
  for (const auto& c : cases) {
    const auto lines = kit::wrapAtSeparators(c.text, c.separator, c.width, tenPerByte);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines)
        << c.text << " @" << c.width;
  }
}

}  // namespace
