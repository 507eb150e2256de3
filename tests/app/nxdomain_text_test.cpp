/*
 * Checks the sentence shown for each outcome of the nonexistent-name check, and the notices raised
 * as that outcome changes from round to round. Results are built by hand, so no DNS query runs.
 * One test compares results with their exact lines. The other wraps a sequence of verdicts as path
 * reports and feeds them to a single CheckAlarms, whose memory of earlier rounds makes the order
 * of the steps part of the test.
 */
#include "app/nxdomain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/check_text.h"
#include "app/path_check_watch.h"

namespace dnslens {
namespace {

// The optional parts default to absent, so a case names only what its verdict carries;
// std::nullopt keeps the server's place when just a reverse name follows.
NonexistentResult result(NonexistentVerdict verdict, std::optional<std::string> address = {},
                         std::optional<std::string> server = {},
                         std::optional<std::string> reverseName = {}) {
  NonexistentResult out;
  out.verdict = verdict;
  out.address = std::move(address);
  out.server = std::move(server);
  out.reverseName = std::move(reverseName);
  return out;
}

TEST(NonexistentText, EachVerdictItsLine) {
  struct Case {
    NonexistentResult result;
    // std::nullopt expects no line at all, which is not the same as an empty one.
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {result(NonexistentVerdict::honest), "Nonexistent names: reported as not existing"},
      {result(NonexistentVerdict::rewritten, "198.51.100.7", std::nullopt,
              "search.example-isp.net"),
       "Nonexistent names: answered with 198.51.100.7 (search.example-isp.net) \u2014 mistyped "
       "addresses open a page your provider chooses instead of an error. Turn it off in your "
       "provider's settings, or use another resolver."},
      {result(NonexistentVerdict::rewritten, "198.51.100.7"),
       "Nonexistent names: answered with 198.51.100.7 \u2014 mistyped addresses open a page your "
       "provider chooses instead of an error. Turn it off in your provider's settings, or use "
       "another resolver."},
      {result(NonexistentVerdict::rewritten, "0.0.0.0"),
       "Nonexistent names: answered with 0.0.0.0 \u2014 mistyped addresses fail as unreachable "
       "instead of as not existing. Use a resolver that reports them as they are."},
      {result(NonexistentVerdict::everyName, "10.0.0.1"),
       "Nonexistent names: every name is answered with 10.0.0.1, even reserved ones \u2014 "
       "usually a Wi-Fi login page. Log in, then refresh."},
      {result(NonexistentVerdict::inPath, "198.51.100.8", "1.1.1.1"),
       "Nonexistent names: answered with 198.51.100.8 on the way to 1.1.1.1 (Cloudflare) \u2014 "
       "something between you and Cloudflare rewrites answers. Ask whoever runs your network, or "
       "use encrypted DNS."},
      // A reverse name is outside text.
      {result(NonexistentVerdict::rewritten, "198.51.100.7", std::nullopt, "bad\nname"),
       "Nonexistent names: answered with 198.51.100.7 (bad?name) \u2014 mistyped addresses open a "
       "page your provider chooses instead of an error. Turn it off in your provider's settings, "
       "or use another resolver."},
      {result(NonexistentVerdict::unknown), std::nullopt},
  };
  // The rewritten cases share one verdict number, so on a failure the compared text has to tell
  // them apart.
  for (const auto& c : cases)
    EXPECT_EQ(nonexistentLine(c.result), c.line) << static_cast<int>(c.result.verdict);
}

PathReport roundOf(NonexistentVerdict verdict) {
  PathReport report;
  report.nonexistent = result(
      verdict,
      verdict == NonexistentVerdict::honest ? std::nullopt
                                            : std::optional<std::string>("198.51.100.7"),
      verdict == NonexistentVerdict::inPath ? std::optional<std::string>("8.8.8.8") : std::nullopt);
  return report;
}

// Rewriting raises a notice when it starts, from the first round on; a login page neither
// raises nor clears one, and nor does a round that could not tell.
TEST(NonexistentText, RewritingIsToldWhenItStartsAndAPortalNever) {
  // The expected texts come from nonexistentLine itself: this test is about when a notice turns,
  // not its wording. The dereference needs a verdict that has a line, which unknown does not.
  const std::string rewritten =
      *nonexistentLine(*roundOf(NonexistentVerdict::rewritten).nonexistent);
  const std::string inPath = *nonexistentLine(*roundOf(NonexistentVerdict::inPath).nonexistent);
  struct Step {
    NonexistentVerdict verdict;
    std::vector<std::string> turned;
  };
  // The rewriting raised at step 0 stays held through steps 1 to 3, so the honest round at step 4
  // clears it with the text it was raised with. Step 5 raises nothing, and step 6 starts afresh
  // with the inPath line.
  const Step steps[] = {
      {NonexistentVerdict::rewritten, {rewritten}},
      {NonexistentVerdict::rewritten, {}},
      {NonexistentVerdict::everyName, {}},
      {NonexistentVerdict::unknown, {}},
      {NonexistentVerdict::honest, {"cleared: " + rewritten}},
      {NonexistentVerdict::everyName, {}},
      {NonexistentVerdict::inPath, {inPath}},
      {NonexistentVerdict::honest, {"cleared: " + inPath}},
  };
  CheckAlarms alarms;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    std::vector<std::string> lines;
    for (const auto& turn : alarms.after(roundOf(steps[i].verdict))) {
      EXPECT_EQ(turn.kind, NoticeKind::nameRewriting);
      lines.push_back((turn.cleared ? "cleared: " : "") + turnedLine(turn));
    }
    EXPECT_EQ(lines, steps[i].turned) << i;
  }
  // In the body, the full stop and space before the advice give way to the line break; the final
  // full stop stays.
  const Notice notice = checksNotice(
      {{NoticeKind::nameRewriting, *roundOf(NonexistentVerdict::rewritten).nonexistent}});
  // The line without its advice, then the advice on a line of its own.
  EXPECT_EQ(notice, (Notice{"Names that do not exist are answered",
                            "Nonexistent names: answered with 198.51.100.7 \u2014 mistyped "
                            "addresses open a page your provider chooses instead of an error\n"
                            "Turn it off in your provider's settings, or use another resolver."}));
}

}  // namespace
}  // namespace dnslens
