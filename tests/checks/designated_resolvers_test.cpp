/*
 * Feeds hand-built SVCB replies to the DNS parser and checks the designations read from them. The
 * builders nest: u16 and wireName make the parts, param and alpn wrap values, svcb joins them into
 * rdata, reply makes the whole message, and readReply runs it through answerOfMessage and
 * designationsOf. Later tests start from ready-made designations or server lists to check what a
 * private resolver merely passes on, which servers are asked and when they are asked again. The
 * last one drives DesignationMemory, whose asks block on a shared future until the test releases
 * them.
 */
#include "checks/designated_resolvers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/dns_answers.h"

namespace dnslens {
namespace {

// DNS wire bytes, built here by hand, so that what c-ares and the reading make of them is
// tested whole.
std::string u16(unsigned value) {
  // Network byte order, high byte first: 8853 is 0x2295 and becomes 0x22 0x95.
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// Each label gets a length byte in front and a zero byte ends the name: "dns.google" becomes 3 dns
// 6 google 0. An empty string gives the zero byte alone, which is the DNS root.
std::string wireName(const std::string& dotted) {
  std::string out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    // The last label has no dot after it, so find returns npos and the minimum cuts that back to
    // the end of the string.
    const std::size_t end = std::min(dotted.find('.', start), dotted.size());
    out += static_cast<char>(end - start) + dotted.substr(start, end - start);
    start = end + 1;
  }
  return out + '\0';
}

// The length is taken from the value as given, so a case that needs a false length has to write
// the key and length itself with u16.
std::string param(unsigned key, const std::string& value) {
  return u16(key) + u16(static_cast<unsigned>(value.size())) + value;
}

// Each id has its own one-byte length inside the value: {"h2", "h3"} gives six bytes, 2 h2 2 h3,
// under key 1.
std::string alpn(const std::vector<std::string>& ids) {
  std::string value;
  for (const auto& id : ids) value += static_cast<char>(id.size()) + id;
  return param(1, value);
}

// Priority 0 makes the record AliasMode; anything higher is ServiceMode, where the parameters
// count.
std::string svcb(unsigned priority, const std::string& target, const std::string& params = "") {
  return u16(priority) + wireName(target) + params;
}

const std::string ipv4Google = std::string("\x08\x08\x08\x08", 4);
const std::string dohPath = param(7, "/dns-query{?dns}");

// A reply to _dns.resolver.arpa SVCB with one answer record of each rdata, under `rcode`.
std::vector<unsigned char> reply(const std::vector<std::string>& rdatas, unsigned rcode = 0) {
  // The response code sits in the low four bits of the flags, so code 3 gives 0x8183. The counts
  // that follow say one question, as many answers as there are rdatas, and nothing in the other
  // two sections.
  std::string out = u16(0x1234) + u16(0x8180 | rcode) + u16(1) + u16(rdatas.size()) + u16(0) +
                    u16(0) + wireName(std::string(designationName)) + u16(64) + u16(1);
  // 0xC00C is a compression pointer to offset 12, just past the fixed header, where the question's
  // name begins. The time to live is 32 bits wide, hence the two halves 0 and 60.
  for (const auto& rdata : rdatas)
    out += u16(0xC00C) + u16(64) + u16(1) + u16(0) + u16(60) + u16(rdata.size()) + rdata;
  return {out.begin(), out.end()};
}

std::vector<Designation> readReply(const std::vector<std::string>& rdatas, unsigned rcode = 0) {
  return designationsOf(answerOfMessage(reply(rdatas, rcode), designationQuestion()));
}

// The port comes last here so that most cases can leave it out, but it is the third member of
// Designation.
Designation designation(std::string target, std::vector<EncryptedDns> protocols,
                        std::string path = "", std::vector<std::string> hints = {},
                        std::optional<std::uint16_t> port = std::nullopt) {
  return {std::move(target), std::move(protocols), port, std::move(path), std::move(hints)};
}

using enum EncryptedDns;

TEST(DesignatedResolvers, ServiceModeRecordsAreReadFromTheWire) {
  struct Case {
    const char* what;
    std::vector<std::string> rdatas;
    unsigned rcode;
    std::vector<Designation> expected;
  };
  const std::string path = "/dns-query{?dns}";
  // Literals such as "\x05" "dot" are split because d is a hex digit and would otherwise be read
  // as part of the escape. That value claims five bytes where three follow, and costs only its own
  // record: the good one beside it is still expected. Records come out by priority, not in message
  // order, and an id given twice is listed once.
  const Case cases[] = {
      {"no such name", {}, 3, {}},
      {"no data", {}, 0, {}},
      {"DNS over TLS", {svcb(1, "dns.google", alpn({"dot"}))}, 0, {designation("dns.google", {tls})}},
      {"DNS over HTTPS, with its path",
       {svcb(1, "dns.google", alpn({"h2", "h3"}) + dohPath)},
       0,
       {designation("dns.google", {https}, path)}},
      {"h2 without a path is not DNS", {svcb(1, "dns.google", alpn({"h2"}))}, 0, {}},
      {"two records, by priority",
       {svcb(2, "dns.google", alpn({"h2"}) + dohPath + param(4, ipv4Google)),
        svcb(1, "dns.google", alpn({"dot"}) + param(4, ipv4Google))},
       0,
       {designation("dns.google", {tls}, "", {ipv4Google}),
        designation("dns.google", {https}, path, {ipv4Google})}},
      {"QUIC on a port of its own",
       {svcb(1, "doq.example", alpn({"doq", "dot", "doq"}) + param(3, u16(8853)))},
       0,
       {designation("doq.example", {quic, tls}, "", {}, 8853)}},
      {"AliasMode", {svcb(0, "dns.google")}, 0, {}},
      {"the root as target", {svcb(1, "", alpn({"dot"}))}, 0, {}},
      {"no alpn", {svcb(1, "dns.google", param(3, u16(853)))}, 0, {}},
      {"an alpn length past its value, beside a good record",
       {svcb(1, "bad.example", param(1, "\x05" "dot")), svcb(2, "dns.google", alpn({"dot"}))},
       0,
       {designation("dns.google", {tls})}},
      {"a port of three bytes", {svcb(1, "dns.google", alpn({"dot"}) + param(3, "abc"))}, 0, {}},
      {"a hint of five bytes", {svcb(1, "dns.google", alpn({"dot"}) + param(4, "abcde"))}, 0, {}},
      {"a path that is not relative",
       {svcb(1, "dns.google", alpn({"h2"}) + param(7, "dns-query"))},
       0,
       {}},
      {"a mandatory key not understood",
       {svcb(1, "dns.google", param(0, u16(5)) + alpn({"dot"}))},
       0,
       {}},
      {"a mandatory key understood",
       {svcb(1, "dns.google", param(0, u16(1)) + alpn({"dot"}))},
       0,
       {designation("dns.google", {tls})}},
      // c-ares refuses the message whole.
      {"a parameter longer than its record",
       {svcb(1, "dns.google", u16(1) + u16(40) + "\x03" "dot")},
       0,
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(readReply(c.rdatas, c.rcode), c.expected) << c.what;
}

TEST(DesignatedResolvers, PassedOnOnlyByAPrivateResolverToPublicAddressesNotItsOwn) {
  const std::string own = std::string("\xC0\xA8\x01\x01", 4);  // 192.168.1.1
  // The explicit length keeps the zero bytes, at which a string made from the literal alone would
  // end.
  const std::string shared = std::string("\x64\x40\x00\x01", 4);  // 100.64.0.1
  // Sixteen bytes in all: 2001:4860 and twelve bytes of 1, which makes a public IPv6 address.
  const std::string google6 = std::string("\x20\x01\x48\x60", 4) + std::string(12, '\x01');
  struct Case {
    const char* server;
    std::vector<std::vector<std::string>> hints;  // of each designation
    bool passedOn;
  };
  const Case cases[] = {
      {"192.168.1.1", {{ipv4Google}}, true},
      {"192.168.1.1", {{ipv4Google}, {google6}}, true},
      {"fe80::1%eth0", {{google6}}, true},
      {"127.0.0.1", {{ipv4Google}}, true},
      {"8.8.8.8", {{ipv4Google}}, false},
      {"192.168.1.1", {{}}, false},
      {"192.168.1.1", {{ipv4Google}, {}}, false},
      {"192.168.1.1", {{ipv4Google, own}}, false},
      {"192.168.1.1", {{shared}}, false},
      {"10.0.0.1", {{std::string("\x0A\x00\x00\x01", 4)}}, false},
  };
  for (const auto& c : cases) {
    std::vector<Designation> designations;
    for (const auto& hints : c.hints) designations.push_back(designation("dns.google", {tls}, "", hints));
    EXPECT_EQ(passedOn(c.server, designations), c.passedOn) << c.server;
  }
}

TEST(DesignatedResolvers, ServersAreTheConfiguredOnesButResolvedsStub) {
  const std::vector<ConfiguredResolver> configured = {
      {"127.0.0.53"}, {"192.168.1.1"}, {"fe80::1", "eth0", true}, {"192.168.1.1"}, {"127.0.0.54"}};
  EXPECT_EQ(designationServers(configured),
            (std::vector<std::string>{"192.168.1.1", "fe80::1%eth0"}));
}

TEST(DesignatedResolvers, AskedAgainWhenTheSetChangesOrAnHourHasGone) {
  using std::chrono::minutes;
  // An arbitrary fixed moment, so that the cases do not depend on the real clock.
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  const DesignationsAsked last{{"192.168.1.1", "8.8.8.8"}, start};
  struct Case {
    const char* what;
    std::optional<DesignationsAsked> last;
    std::vector<std::string> servers;
    std::chrono::steady_clock::time_point now;
    bool due;
  };
  // Servers compare as a set, so order does not matter. The hour is inclusive: 59 minutes is too
  // soon, 60 is due.
  const Case cases[] = {
      {"never asked", std::nullopt, {"192.168.1.1"}, start, true},
      {"the same set, soon after", last, {"192.168.1.1", "8.8.8.8"}, start + minutes(10), false},
      {"the same set in another order", last, {"8.8.8.8", "192.168.1.1"}, start + minutes(59),
       false},
      {"a server gone", last, {"192.168.1.1"}, start + minutes(1), true},
      {"a server added", last, {"192.168.1.1", "8.8.8.8", "1.1.1.1"}, start + minutes(1), true},
      {"an hour gone", last, {"192.168.1.1", "8.8.8.8"}, start + minutes(60), true},
  };
  for (const auto& c : cases) EXPECT_EQ(designationsDue(c.last, c.servers, c.now), c.due) << c.what;
}

TEST(DesignatedResolvers, TheMemoryAsksOnlyWhenDueAndWaitsOnlyAsLongAsItIsTold) {
  std::mutex mu;
  std::map<std::string, DnsAnswer> answers = {
      {"192.168.1.1", answerOfMessage(reply({svcb(1, "dns.google", alpn({"dot"}) +
                                                                     param(4, ipv4Google))}),
                                      designationQuestion())},
      {"10.0.0.1", answerOfMessage(reply({svcb(1, "dot.example", alpn({"dot"}))}),
                                   designationQuestion())},
      {"172.16.0.1", failed(DnsFailure::noSuchName, true)}};
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> asks = 0;
  // Declared after everything its lambda captures by reference, so that it is destroyed before
  // them.
  DesignationMemory memory([&](const std::string& server) {
    ++asks;
    released.wait();
    std::lock_guard lock(mu);
    return answers.at(server);
  });
  const std::vector<std::string> servers = {"192.168.1.1", "10.0.0.1"};
  // Each server's answer known is its ask done with.
  const std::vector<DesignatedResolver> passed = {
      {"192.168.1.1", {designation("dns.google", {tls}, "", {ipv4Google})}, true},
      {"10.0.0.1", {designation("dot.example", {tls})}, false}};
  // Serves as the time of asking and also as a deadline for known(). By then it has passed, so
  // known() has to return what it has without waiting.
  const auto start = std::chrono::steady_clock::now();
  const auto patiently = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
  memory.start(servers, start);
  EXPECT_TRUE(memory.known(servers, start).empty()) << "an answer still out is not waited for";
  release.set_value();
  // Passing here needs both asks to finish within ten seconds of the call, since patiently() sets
  // its deadline anew each time.
  EXPECT_EQ(memory.known(servers, patiently()), passed);
  EXPECT_EQ(asks, 2);
  // A round in between: the last findings, nothing asked.
  memory.start({"10.0.0.1", "192.168.1.1"}, start + std::chrono::minutes(30));
  EXPECT_EQ(memory.known(servers, start), passed);
  EXPECT_EQ(asks, 2);
  // An hour on, the servers time out or have no such name: nothing is said of them.
  {
    std::lock_guard lock(mu);
    answers["192.168.1.1"] = failed(DnsFailure::timeout);
    answers["10.0.0.1"] = failed(DnsFailure::noSuchName, true);
  }
  // Exactly one hour after the first asking, which is already due. The new failures must replace
  // the old findings, not leave them standing.
  memory.start(servers, start + std::chrono::hours(1));
  EXPECT_TRUE(memory.known(servers, patiently()).empty());
  EXPECT_EQ(asks, 4);
  // Another set: asked at once.
  memory.start({"172.16.0.1"}, start + std::chrono::hours(1));
  EXPECT_TRUE(memory.known({"172.16.0.1"}, patiently()).empty());
  EXPECT_EQ(asks, 5);
}

}  // namespace
}  // namespace dnslens
