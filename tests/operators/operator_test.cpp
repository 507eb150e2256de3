/*
 * Follows an address to the names of the networks that announce it: the DNS names to ask for, the
 * parsing of the TXT records that come back, the lookup that joins both, and the two caches that
 * spare repeated questions. Answers come from a table that also logs each question, and expiry is
 * tested on a clock the test moves by hand, so nothing here touches the network or waits. Parsers
 * and lookups report bad or missing data as an empty optional, and the tables pair such inputs
 * with std::nullopt.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/core/text.h"
#include "operators/cache.h"
#include "operators/lookup.h"

namespace dnslens {
namespace {

TEST(OperatorQueryNames, ReverseTheAddressUnderItsFamilysZone) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"192.0.2.1", "1.2.0.192.origin.asn.cymru.com"},
      {"8.8.4.4", "4.4.8.8.origin.asn.cymru.com"},
      {"2001:db8::1",
       "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.origin6.asn.cymru.com"},
      {"::ffff:192.0.2.1",
       "1.0.2.0.0.0.0.c.f.f.f.f.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.origin6.asn.cymru.com"},
      {"2001:db8:0:0:0:0:0:ab",
       "b.a.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.origin6.asn.cymru.com"},
      {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"2001:db8::1::2", std::nullopt},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"2001:db8::12345", std::nullopt},
      {"evil.example; rm -rf /", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [address, name] : cases) EXPECT_EQ(originQueryName(address), name) << address;
  EXPECT_EQ(asNameQueryName(64500), "AS64500.asn.cymru.com");
}

TEST(ParseOriginTxt, KeepsEveryAsNumberAndTheCountry) {
  struct Case {
    std::string txt;
    // Empty when the whole record is to be refused; the country is then not compared.
    std::optional<std::vector<std::uint32_t>> asns;
    std::string country;
  };
  // A bad AS number refuses the record, while a missing or malformed country just leaves the
  // country empty. Repeated numbers are kept once, in order of first appearance: 64496 64497 64496
  // gives two. 4294967295 is the largest value that 32 bits hold, so one more is refused. Ten
  // numbers are cut to the first eight without refusing the record.
  const std::vector<Case> cases = {
      {"64500 | 192.0.2.0/24 | US | arin | 2000-03-30", {{64500}}, "US"},
      {"15169 | 8.8.8.0/24 | US | arin | 1992-12-01", {{15169}}, "US"},
      {"64496 64497 64496 | 198.51.100.0/24 | NL | ripencc | 2010-01-01", {{64496, 64497}}, "NL"},
      {"64500", {{64500}}, ""},                                        // only the first field
      {"64500 | 192.0.2.0/24", {{64500}}, ""},                         // no country field
      {"64500 | 192.0.2.0/24 | united states | arin", {{64500}}, ""},  // no valid code
      {"4294967295 | ::/0 | ZZ | x | y", {{4294967295u}}, "ZZ"},
      {"4294967296 | ::/0 | US | x | y", std::nullopt, ""},  // past 32 bits
      {"AS64500 | 192.0.2.0/24 | US | arin | x", std::nullopt, ""},
      {"-1 | 192.0.2.0/24 | US", std::nullopt, ""},
      {" | 192.0.2.0/24 | US", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"64500\x01 | 192.0.2.0/24 | US", std::nullopt, ""},
      {"64500 | " + std::string(600, 'x'), std::nullopt, ""},               // over-long record
      {"1 2 3 4 5 6 7 8 9 10 | p | US", {{1, 2, 3, 4, 5, 6, 7, 8}}, "US"},  // bounded
  };
  for (const auto& c : cases) {
    const auto parsed = parseOriginTxt(c.txt);
    // Stops the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(parsed.has_value(), c.asns.has_value()) << c.txt;
    if (!parsed) continue;
    EXPECT_EQ(parsed->asns, *c.asns) << c.txt;
    EXPECT_EQ(parsed->country, c.country) << c.txt;
  }
}

TEST(ParseAsNameTxt, TakesTheNameFieldPrintableAndBounded) {
  // The name is the fifth field, trimmed of spaces, and ends at a further "|" if there is one.
  // Each byte outside printable ASCII becomes one "?", so the two UTF-8 bytes of "é" give two, and
  // an escape sequence loses its escape byte but keeps the harmless "[31m". A name of 100 bytes is
  // shortened to the limit, but a record of 600 is refused whole.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"64500 | US | arin | 2000-03-30 | EXAMPLE-NET, US", "EXAMPLE-NET, US"},
      {"15169 | US | arin | 2000-03-30 | GOOGLE, US", "GOOGLE, US"},
      {"64501 | NL | ripencc | 2001-01-01 | Some Net B.V. | extra", "Some Net B.V."},
      {"64500 | US | arin | 2000-03-30 |  ", std::nullopt},  // empty name
      {"64500 | US | arin | 2000-03-30", std::nullopt},      // missing field
      {"", std::nullopt},
      {"1 | US | a | d | EVIL\x1b[31mRED\nNET\x7f, US", "EVIL?[31mRED?NET?, US"},
      {"1 | US | a | d | caf\xc3\xa9", "caf??"},
      {"1 | US | a | d | " + std::string(100, 'N'), std::string(kit::shownTextLimit, 'N')},
      {"1 | US | a | d | " + std::string(600, 'N'), std::nullopt},  // over-long record
  };
  for (const auto& [txt, name] : cases) EXPECT_EQ(parseAsNameTxt(txt), name) << txt;
}

// Answers from a table of TXT records, each its strings apart, each name's kept for `ttl`
// seconds; a name it lacks fails as a missing name does.
struct FakeTxt {
  std::map<std::string, std::vector<std::vector<std::string>>> answers;
  // The names asked for, in order and with repeats, so that tests can count the questions a cache
  // should have spared.
  std::vector<std::string> asked;
  std::map<std::string, std::uint32_t> ttl{};
  DnsAnswer operator()(const std::string& name) {
    // Logged before the table is searched, so a question that fails counts too.
    asked.push_back(name);
    const auto found = answers.find(name);
    if (found == answers.end()) return {{}, DnsFailure::noSuchName};
    DnsAnswer answer{found->second};
    // 300 seconds stand in for names without a TTL of their own.
    answer.ttlSeconds = ttl.count(name) ? ttl.at(name) : 300;
    return answer;
  }
  // The returned function refers to this object, so its questions land in the same `asked` list,
  // and the object must outlive it.
  TxtSource source() {
    return [this](const std::string& name) { return (*this)(name); };
  }
};

TEST(LookupOperator, NamesEveryOriginAsOrFailsWhole) {
  // The first address has two records: the unreadable one is passed over, and the other names two
  // networks, each with a name record. The second address leads to AS64502, which has no name
  // record here.
  FakeTxt txt{
      {
          {"1.2.0.192.origin.asn.cymru.com",
           {{"garbage"}, {"64500 64501 | 192.0.2.0/24 | US | arin | 2000-03-30"}}},
          {"AS64500.asn.cymru.com", {{"64500 | US | arin | 2000-03-30 | EXAMPLE-NET, US"}}},
          // A record longer than 255 bytes comes as several strings: they join.
          {"AS64501.asn.cymru.com", {{"64501 | US | arin | 2000-03-", "30 | OTHER-NET, US"}}},
          {"7.100.51.198.origin.asn.cymru.com", {{"64502 | 198.51.100.0/24 | NL | ripencc | x"}}},
      },
      {},
      // The origin's TTL governs the entry, not the names'.
      {{"1.2.0.192.origin.asn.cymru.com", 120}, {"AS64500.asn.cymru.com", 5}}};
  AsNameCache names;

  const auto both = lookupOperator("192.0.2.1", txt.source(), names);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->networks,
            (std::vector<AsOperator>{{64500, "EXAMPLE-NET, US"}, {64501, "OTHER-NET, US"}}));
  // The names' TTLs are 5 and, by default, 300 seconds; neither the shorter nor the longer one
  // changes the result.
  EXPECT_EQ(both->ttl, std::chrono::seconds(120));
  EXPECT_FALSE(lookupOperator("198.51.100.7", txt.source(), names)) << "its AS has no name record";
  EXPECT_FALSE(lookupOperator("203.0.113.9", txt.source(), names)) << "no origin record";
  EXPECT_FALSE(lookupOperator("not an address", txt.source(), names));
  // Three for the first address (its origin and two names), two for the second (its origin and the
  // missing name) and one for the third.
  EXPECT_EQ(txt.asked.size(), 6u) << "nothing is asked for a text that is no address";
}

// Many addresses of a few networks: each AS name is asked once, not once per address, and a
// name that failed is asked again.
TEST(LookupOperator, AsksEachAsNameOnce) {
  FakeTxt txt{{{"AS64500.asn.cymru.com", {{"64500 | US | arin | 2000-03-30 | EXAMPLE-NET, US"}}},
               {"AS64501.asn.cymru.com", {{"64501 | US | arin | 2000-03-30 | OTHER-NET, US"}}}},
              {}};
  std::vector<std::string> addresses;
  for (int i = 0; i < 1000; ++i) {
    const std::string address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    addresses.push_back(address);
    txt.answers[*originQueryName(address)] = {
        {std::to_string(64500 + i % 2) + " | 10.0.0.0/8 | US | arin | x"}};
  }
  AsNameCache names;
  for (const auto& address : addresses) ASSERT_TRUE(lookupOperator(address, txt.source(), names));
  EXPECT_EQ(txt.asked.size(), 1002u) << "1,000 origins and two names";

  // Emptied so that the list below holds just the questions of the two lookups that follow.
  txt.asked.clear();
  txt.answers["2.0.0.10.origin.asn.cymru.com"] = {{"64502 | 10.0.0.0/8 | US | arin | x"}};
  EXPECT_FALSE(lookupOperator("10.0.0.2", txt.source(), names));
  txt.answers["AS64502.asn.cymru.com"] = {{"64502 | US | arin | 2000-03-30 | THIRD-NET, US"}};
  EXPECT_TRUE(lookupOperator("10.0.0.2", txt.source(), names));
  EXPECT_EQ(txt.asked,
            (std::vector<std::string>{"2.0.0.10.origin.asn.cymru.com", "AS64502.asn.cymru.com",
                                      "2.0.0.10.origin.asn.cymru.com", "AS64502.asn.cymru.com"}));
}

TEST(AsNameCache, ForgetsTheLeastRecentlyUsedPastItsLimit) {
  AsNameCache names;
  // Fills the cache exactly to its limit, with 1 as the oldest entry. Finding 1 then makes it the
  // newest and leaves 2 to be dropped when another is added. Here, unlike in the operator cache, a
  // find counts as a use.
  for (std::uint32_t asn = 1; asn <= asNameCacheLimit; ++asn) names.remember(asn, "NET");
  EXPECT_TRUE(names.find(1)) << "now the most recently used";
  names.remember(asNameCacheLimit + 1, "NEW");
  EXPECT_TRUE(names.find(1));
  EXPECT_FALSE(names.find(2)) << "the least recently used went";
  EXPECT_EQ(names.find(asNameCacheLimit + 1), "NEW");
}

TEST(OperatorCache, ClaimsNewAndFailedAddressesOnly) {
  OperatorCache cache;
  // A claim returns the addresses the caller now has to look up and marks them pending, so a
  // second claim does not start the same lookup twice. Recording a result ends the pending state,
  // with std::nullopt for a failure.
  EXPECT_EQ(cache.claim({"192.0.2.1", "198.51.100.7"}),
            (std::vector<std::string>{"192.0.2.1", "198.51.100.7"}));
  EXPECT_TRUE(cache.claim({"192.0.2.1"}).empty()) << "still pending";
  cache.record("192.0.2.1", std::vector<AsOperator>{{64500, "EXAMPLE-NET, US"}});
  cache.record("198.51.100.7", std::nullopt);
  EXPECT_EQ(cache.claim({"192.0.2.1", "198.51.100.7"}), std::vector<std::string>{"198.51.100.7"})
      << "a failed lookup is tried again";
  EXPECT_EQ(cache.find("198.51.100.7")->state, OperatorCache::State::pending);
  EXPECT_EQ(cache.find("192.0.2.1")->state, OperatorCache::State::known);
  // An address that was never claimed has no entry, which differs from one that is pending or
  // failed.
  EXPECT_FALSE(cache.find("203.0.113.9"));
}

// A known entry lasts for its TTL, never past the hour; then it counts as unknown: its
// networks are no longer handed out, and it is claimed to be looked up again.
TEST(OperatorCache, AnEntryExpiresByItsTtlCappedAtAnHour) {
  using std::chrono::seconds;
  // The cache reads this variable through the lambda's reference, so adding to it moves the
  // cache's time.
  kit::MonoClock::time_point now{};
  OperatorCache cache([&now] { return now; });
  struct Case {
    seconds ttl;
    seconds lifetime;
  };
  const std::vector<Case> cases = {
      {seconds(0), seconds(0)},
      {seconds(60), seconds(60)},
      {seconds(3600), seconds(3600)},
      {seconds(86400), seconds(3600)},
  };
  const std::vector<AsOperator> networks = {{64500, "EXAMPLE-NET, US"}};
  for (const auto& c : cases) {
    // Gives the cases the last parts 0, 60, 100 and 150. They must differ because the cache and
    // the clock carry over from one case to the next.
    const std::string address = "192.0.2." + std::to_string(c.ttl.count() % 250);
    ASSERT_EQ(cache.claim({address}).size(), 1u);
    cache.record(address, KnownOperators(networks, c.ttl));
    // With a lifetime of 0 there is no moment at which the entry is fresh, and stepping to one
    // second before its end would turn the clock back.
    if (c.lifetime > seconds(0)) {
      now += c.lifetime - seconds(1);
      EXPECT_EQ(cache.freshNetworks(address), networks) << c.ttl.count();
      EXPECT_TRUE(cache.claim({address}).empty()) << c.ttl.count();
      // Now exactly at the end of the lifetime, which already counts as expired: an entry of 60
      // seconds is fresh at 59 and not at 60.
      now += seconds(1);
    }
    EXPECT_FALSE(cache.freshNetworks(address)) << c.ttl.count();
    // find still returns the old networks after expiry, where freshNetworks does not; the claim
    // that follows sets the entry to pending.
    EXPECT_EQ(cache.find(address)->networks, networks) << "still shown until looked up again";
    EXPECT_EQ(cache.claim({address}), std::vector<std::string>{address}) << c.ttl.count();
    EXPECT_EQ(cache.find(address)->state, OperatorCache::State::pending);
  }
}

// An egress that rotates through addresses must not grow the cache for ever: past its limit
// it forgets the address claimed or recorded least recently, and looking one up (find) does
// not count as a use.
TEST(OperatorCache, ForgetsTheLeastRecentlyUsedPastItsLimit) {
  OperatorCache cache;
  // Gives each index its own address: 257 becomes 10.0.1.1.
  const auto address = [](std::size_t i) {
    return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  };
  for (std::size_t i = 0; i < operatorCacheLimit; ++i) {
    ASSERT_EQ(cache.claim({address(i)}).size(), 1u);
    cache.record(address(i), std::vector<AsOperator>{{64500, "EXAMPLE-NET, US"}});
  }
  // The claim returns nothing, as the entry is known, but still counts as a use and moves address
  // 0 behind all the others.
  EXPECT_TRUE(cache.claim({address(0)}).empty()) << "known, and now the most recently used";
  // Address 1 is now the oldest, and this find must leave it so; if it counted as a use, address 2
  // would be dropped in its place by the next claim.
  ASSERT_TRUE(cache.find(address(1)));
  EXPECT_EQ(cache.claim({"192.0.2.1"}), std::vector<std::string>{"192.0.2.1"});
  EXPECT_TRUE(cache.find(address(0)));
  EXPECT_FALSE(cache.find(address(1))) << "the least recently used went";
  EXPECT_EQ(cache.claim({address(1)}), std::vector<std::string>{address(1)})
      << "a forgotten address is looked up again";
  // Claiming address 1 again added an entry to a full cache, so the next oldest, address 2, had to
  // go.
  EXPECT_FALSE(cache.find(address(2)));
}

}  // namespace
}  // namespace dnslens
