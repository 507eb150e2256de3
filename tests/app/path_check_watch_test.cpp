#include "app/path_check_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

TEST(ChecksNotice, SaysWhatTurnedAndNamesAFewChecksAtMost) {
  struct Case {
    std::vector<TurnedCheck> turned;
    Notice notice;
  };
  const TurnedCheck subnet{false, "Client subnet sent to authoritative servers: 203.0.113.0/24"};
  const auto intercepted = [](int i) {
    return TurnedCheck{true, "Direct to 192.0.2." + std::to_string(i) + " — intercepted"};
  };
  const Case cases[] = {
      {{subnet}, {"Your resolver forwards your subnet", subnet.line}},
      {{subnet, intercepted(1)},
       {"Something on the network answers DNS", subnet.line + "\n" + intercepted(1).line}},
      {{intercepted(1), intercepted(2), intercepted(3), intercepted(4), subnet},
       {"Something on the network answers DNS", intercepted(1).line + "\n" + intercepted(2).line +
                                                    "\n" + intercepted(3).line + "\nand 2 more"}},
  };
  for (const auto& c : cases) {
    const Notice got = checksNotice(c.turned);
    EXPECT_EQ(got.summary, c.notice.summary) << c.turned.size();
    EXPECT_EQ(got.body, c.notice.body) << c.turned.size();
  }
}

// A notice held back tells every check of its kind that turned meanwhile, once.
TEST(CheckNotices, EachKindTellsWhatTurnedSinceItsLastNotice) {
  const TurnedCheck subnet{false, "Client subnet sent to authoritative servers: 203.0.113.0/24"};
  const TurnedCheck first{true, "Direct to 8.8.8.8 (Google Public DNS): no identity — intercepted"};
  const TurnedCheck second{true, "Direct to 1.1.1.1 (Cloudflare): no identity — intercepted"};
  CheckNotices notices;
  notices.turned({first, subnet});
  notices.turned({second});
  const auto intercepted = notices.compose(true);
  ASSERT_TRUE(intercepted);
  EXPECT_EQ(intercepted->body, first.line + "\n" + second.line);
  EXPECT_FALSE(notices.compose(true)) << "told already";
  const auto forwarded = notices.compose(false);
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(*forwarded, (Notice{"Your resolver forwards your subnet", subnet.line}));
  EXPECT_FALSE(notices.compose(false));
}

}  // namespace
}  // namespace dnslens
