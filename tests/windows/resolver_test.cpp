#include "probe/resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace dnslens {
namespace {

using namespace std::chrono_literals;

// The test prefix has no network: only localhost, literal addresses and .invalid names.
kit::Deadline generous() {
  return kit::Deadline::after(30s);
}

TEST(SystemResolverTest, ResolvesLocalhostInBothFamilies) {
  const HostLookup found = newSystemResolver()->lookupHost("localhost", generous());
  ASSERT_FALSE(found.err) << *found.err;
  ASSERT_FALSE(found.addrs.empty());
  for (const std::string& addr : found.addrs) {
    EXPECT_TRUE(addr == "::1" || addr.rfind("127.", 0) == 0) << addr;
  }
}

// Literal addresses come back without any query, which shows the text form of each family.
TEST(SystemResolverTest, WritesAddressesInTheirUsualForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"192.0.2.1", "192.0.2.1"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"0:0:0:0:0:0:0:1", "::1"},
  };
  const auto resolver = newSystemResolver();
  for (const auto& [literal, want] : cases) {
    const HostLookup found = resolver->lookupHost(literal, generous());
    ASSERT_FALSE(found.err) << literal << ": " << *found.err;
    EXPECT_EQ(found.addrs, std::vector<std::string>{want}) << literal;
  }
}

TEST(SystemResolverTest, MapsFailures) {
  const auto resolver = newSystemResolver();
  const HostLookup missing = resolver->lookupHost("nonexistent.invalid", generous());
  ASSERT_TRUE(missing.err);
  const std::string& reason = *missing.err;
  const bool systemText = reason.rfind("getaddrinfow: ", 0) == 0 && reason.size() > 14 &&
                          reason.back() != '\n' && reason.back() != '\r';
  EXPECT_TRUE(reason == reasonNoSuchHost || systemText) << reason;
  EXPECT_TRUE(missing.addrs.empty());

  EXPECT_EQ(resolver->lookupHost("localhost", kit::Deadline::after(0ns)).err, reasonTimeout);
  const kit::Deadline cancelled = generous();
  cancelled.cancel();
  EXPECT_EQ(resolver->lookupHost("localhost", cancelled).err, reasonCanceled);
  EXPECT_TRUE(resolver->lookupAddr("not an address", generous()).err);
}

TEST(SystemResolverTest, ReverseResolvesLoopback) {
  const AddrLookup found = newSystemResolver()->lookupAddr("127.0.0.1", generous());
  ASSERT_FALSE(found.err) << *found.err;
  ASSERT_EQ(found.names.size(), 1u);
  EXPECT_FALSE(found.names[0].empty());
}

}  // namespace
}  // namespace dnslens
