#include "app/path_check_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

TEST(ChecksNotice, SaysWhatTurnedAndNamesAFewChecksAtMost) {
  struct Case {
    std::vector<TurnedCheck> turned;
    ChecksNotice notice;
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
    const ChecksNotice got = checksNotice(c.turned);
    EXPECT_EQ(got.summary, c.notice.summary) << c.turned.size();
    EXPECT_EQ(got.body, c.notice.body) << c.turned.size();
  }
}

}  // namespace
}  // namespace dnslens
