#include "kit/ui/clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CrlfLineEndsTest, EveryLineEndsInCrlfOnce) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n", "\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\nb", "a\r\nb"},        // already CRLF: not doubled
      {"a\r\n\nb", "a\r\n\r\nb"},  // a blank line after a CRLF
      {"a\rb", "a\rb"},            // a lone CR is no line end to touch
      {"\u2192 x\n\u00b7", "\u2192 x\r\n\u00b7"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::crlfLineEnds(c.text), c.expected) << c.text;
}

}  // namespace
