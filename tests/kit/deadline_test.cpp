#include "kit/core/deadline.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

using namespace std::chrono_literals;

TEST(DeadlineTest, ChildEndsAtTheEarlierOfItsOwnTimeAndItsParents) {
  const Deadline parent = Deadline::after(1h);
  EXPECT_EQ(parent.child(2h).due(), parent.due());
  EXPECT_LT(parent.child(1s).due(), parent.due());
  const Deadline shortParent = Deadline::after(10ms);
  EXPECT_EQ(shortParent.child(3s).child(1h).due(), shortParent.due());
}

TEST(DeadlineTest, CancelReachesChildrenAndCopiesButNotParents) {
  const Deadline parent = Deadline::after(1h);
  const Deadline child = parent.child(1h);
  const Deadline grandchild = child.child(1h);
  const Deadline sibling = parent.child(1h);

  grandchild.cancel();
  EXPECT_FALSE(child.cancelled());
  EXPECT_FALSE(parent.cancelled());

  const Deadline copy = child;
  copy.cancel();
  EXPECT_TRUE(child.cancelled());
  EXPECT_FALSE(parent.cancelled());
  EXPECT_FALSE(sibling.cancelled());

  parent.cancel();
  EXPECT_TRUE(sibling.cancelled());
  EXPECT_TRUE(parent.child(1h).cancelled());
}

TEST(DeadlineTest, ExpiryAndRemaining) {
  struct Case {
    const char* name;
    Nanos after;
    bool expired;
  };
  const Case cases[] = {
      {"past", -1s, true},
      {"now", 0ns, true},
      {"far past, no overflow", Nanos::min(), true},
      {"future", 1h, false},
      {"far future, no overflow", Nanos::max(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Deadline d = Deadline::after(c.after);
    EXPECT_EQ(d.expired(), c.expired);
    if (c.expired) {
      EXPECT_EQ(d.remaining(), Nanos::zero());
    } else {
      EXPECT_GT(d.remaining(), Nanos::zero());
      EXPECT_LE(d.remaining(), c.after);
    }
  }
  EXPECT_EQ(Deadline::after(Nanos::max()).due(), MonoClock::time_point::max());
}

TEST(DeadlineTest, ChildOfAnExpiredParentIsExpired) {
  const Deadline child = Deadline::after(-1ms).child(3s);
  EXPECT_TRUE(child.expired());
  EXPECT_EQ(child.remaining(), Nanos::zero());
}

}  // namespace
}  // namespace kit
