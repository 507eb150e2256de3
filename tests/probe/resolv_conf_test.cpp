#include "probe/resolv_conf.h"

#include <gtest/gtest.h>

namespace dnslens {
namespace {

using strings = std::vector<std::string>;

TEST(ResolvConfTest, NameserverAddressesDistinctInFirstSeenOrder) {
  struct Case {
    const char* name;
    const char* text;
    strings servers;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"typical",
       "# generated\nsearch example.net\nnameserver 192.0.2.53\nnameserver 2001:db8::53\n"
       "options edns0\n",
       {"192.0.2.53", "2001:db8::53"}},
      {"first-seen order, duplicates once",
       "nameserver 198.51.100.1\nnameserver 192.0.2.1\nnameserver 198.51.100.1\n",
       {"198.51.100.1", "192.0.2.1"}},
      {"comment lines",
       "#nameserver 192.0.2.1\n; nameserver 192.0.2.2\nnameserver 192.0.2.3",
       {"192.0.2.3"}},
      {"trailing comments",
       "nameserver 192.0.2.1 # office\nnameserver 192.0.2.2#lab\n",
       {"192.0.2.1", "192.0.2.2"}},
      {"blanks around and tabs, CRLF",
       "  \tnameserver\t192.0.2.1  \r\n\n   \nnameserver 192.0.2.2\r\n",
       {"192.0.2.1", "192.0.2.2"}},
      {"only the first token after the keyword", "nameserver 192.0.2.1 192.0.2.2\n", {"192.0.2.1"}},
      {"no address", "nameserver\nnameserver   \nnameserver #none\n", {}},
      {"keyword must stand alone", "nameservers 192.0.2.1\nxnameserver 192.0.2.2\n", {}},
      {"other keywords", "domain example.net\nsearch a b\noptions ndots:2\n", {}},
      {"scoped address kept verbatim", "nameserver fe80::1%eth0\n", {"fe80::1%eth0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseResolvConf(c.text), c.servers);
  }
}

}  // namespace
}  // namespace dnslens
