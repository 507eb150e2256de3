#include "dns/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe/resolver.h"
#include "support/dns_reply.h"

namespace dnslens {
namespace {

using testing::dnsQuestion;
using testing::dnsReply;
using testing::DnsReplyPlan;

struct Seen {
  std::string name;
  ares_dns_class_t dnsClass;
  bool overTcp;
  bool dnssecOk;
};

// A DNS server on 127.0.0.1, on a UDP and a TCP port of its own (the same number), answering
// from a plan on a thread of its own. Over UDP a reply larger than 512 bytes goes out
// truncated, as a server's does; over TCP whole.
class LocalResponder {
 public:
  using Plan = std::function<DnsReplyPlan(const std::string& name, ares_dns_class_t)>;

  explicit LocalResponder(Plan plan) : plan_(std::move(plan)) {
    bool bound = false;
    for (int attempt = 0; attempt < 20 && !bound; ++attempt) bound = bindBoth();
    if (!bound) ADD_FAILURE() << "no UDP and TCP port of one number on 127.0.0.1";
    if (pipe(wake_.data()) != 0) ADD_FAILURE() << "pipe";
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalResponder() {
    [[maybe_unused]] const auto wrote = write(wake_[1], "x", 1);
    thread_.join();
    for (const int fd : {udp_, tcp_, wake_[0], wake_[1]}) close(fd);
  }

  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // The UDP port the system picks, and TCP on the same number; false when TCP's is taken.
  bool bindBoth() {
    udp_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    bind(udp_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(udp_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    tcp_ = socket(AF_INET, SOCK_STREAM, 0);
    if (bind(tcp_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(tcp_, 8) == 0)
      return true;
    close(udp_);
    close(tcp_);
    return false;
  }

  std::optional<std::vector<unsigned char>> reply(const unsigned char* data, std::size_t size,
                                                  bool overTcp) {
    const auto question = dnsQuestion(data, size);
    if (!question) return std::nullopt;
    {
      std::lock_guard lock(mu_);
      seen_.push_back({question->name, question->dnsClass, overTcp, question->dnssecOk});
    }
    const DnsReplyPlan plan = plan_(question->name, question->dnsClass);
    if (plan.silent) return std::nullopt;
    auto bytes = dnsReply(*question, plan);
    if (!overTcp && bytes.size() > testing::udpReplyLimit) bytes = dnsReply(*question, plan, true);
    return bytes;
  }

  void onUdp() {
    std::array<unsigned char, 4096> buffer{};
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const ssize_t got =
        recvfrom(udp_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &size);
    if (got <= 0) return;
    if (const auto bytes = reply(buffer.data(), static_cast<std::size_t>(got), false))
      sendto(udp_, bytes->data(), bytes->size(), 0, reinterpret_cast<sockaddr*>(&peer), size);
  }

  // Reads what came on a connection and answers each whole message; false once it closed.
  bool onTcp(int fd) {
    std::array<unsigned char, 4096> buffer{};
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got <= 0) return false;
    auto& pending = pending_[fd];
    pending.insert(pending.end(), buffer.begin(), buffer.begin() + got);
    while (pending.size() >= 2) {
      const std::size_t size = pending[0] << 8 | pending[1];
      if (pending.size() < size + 2) break;
      if (auto bytes = reply(pending.data() + 2, size, true)) {
        const std::array<unsigned char, 2> length = {static_cast<unsigned char>(bytes->size() >> 8),
                                                     static_cast<unsigned char>(bytes->size())};
        bytes->insert(bytes->begin(), length.begin(), length.end());
        if (write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size()))
          return false;
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size + 2));
    }
    return true;
  }

  void serve() {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
    while (poll(fds.data(), fds.size(), -1) > 0) {
      if (fds[0].revents != 0) break;
      if (fds[1].revents != 0) onUdp();
      if (fds[2].revents != 0) fds.push_back({accept(tcp_, nullptr, nullptr), POLLIN, 0});
      for (std::size_t i = 3; i < fds.size(); ++i) {
        if (fds[i].revents == 0 || onTcp(fds[i].fd)) continue;
        close(fds[i].fd);
        pending_.erase(fds[i].fd);
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i--));
      }
    }
    for (std::size_t i = 3; i < fds.size(); ++i) close(fds[i].fd);
  }

  Plan plan_;
  int udp_ = -1;
  int tcp_ = -1;
  unsigned short port_ = 0;
  std::array<int, 2> wake_{-1, -1};
  std::map<int, std::vector<unsigned char>> pending_;  // the thread's own
  std::mutex mu_;
  std::vector<Seen> seen_;  // guarded by mu_
  std::thread thread_;      // last: starts once the rest is ready
};

using Records = std::vector<std::vector<std::string>>;

// `count` records of `strings` strings, each of `length` bytes.
Records records(std::size_t count, std::size_t strings, std::size_t length) {
  Records out(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < strings; ++j)
      out[i].push_back(std::string(length, static_cast<char>('a' + i % 26)));
  }
  return out;
}

std::string everyByte() {
  std::string out;
  for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
  return out.substr(0, 255);
}

// The zone the responder serves, by name; CHAOS questions get the server's own name.
DnsReplyPlan zone(const std::string& name, ares_dns_class_t dnsClass) {
  if (dnsClass == ARES_CLASS_CHAOS)
    return name == "id.server" ? DnsReplyPlan{ARES_RCODE_NOERROR, {{"site-7"}}, false}
                               : DnsReplyPlan{ARES_RCODE_REFUSED, {}, false};
  static const std::map<std::string, DnsReplyPlan> plans = {
      {"strings.test", {ARES_RCODE_NOERROR, {{"ecs", "192.0.2.0/24/24/0"}, {"ns", "x y"}}}},
      {"servfail.test", {ARES_RCODE_SERVFAIL, {}}},
      {"refused.test", {ARES_RCODE_REFUSED, {}}},
      {"empty.test", {ARES_RCODE_NOERROR, {}}},
      {"silent.test", {ARES_RCODE_NOERROR, {}, true}},
      {"large.test", {ARES_RCODE_NOERROR, records(20, 1, 250)}},  // about 5 KiB
      {"many.test", {ARES_RCODE_NOERROR, records(1000, 1, 8)}},   // about 20 KiB
      {"heavy.test", {ARES_RCODE_NOERROR, records(30, 4, 255)}},  // about 30 KiB
      {"binary.test", {ARES_RCODE_NOERROR, {{everyByte(), std::string("a\0b", 3)}}}},
      // Text records beside the addresses, which an address question must not take.
      {"whoami.test",
       {ARES_RCODE_NOERROR,
        {{"not an address"}},
        false,
        {"192.0.2.7", "2001:db8::7", "192.0.2.8"}}},
      {"signed.test", {ARES_RCODE_NOERROR, {}, false, {"192.0.2.9"}, true}},
  };
  const auto found = plans.find(name);
  return found != plans.end() ? found->second : DnsReplyPlan{ARES_RCODE_NXDOMAIN, {}, false};
}

class DnsClientTest : public ::testing::Test {
 protected:
  DnsClientOptions options(std::chrono::milliseconds tryTimeout = std::chrono::seconds(2),
                           int tries = 2) {
    return {responder.server(), tryTimeout, tries};
  }
  LocalResponder responder{zone};
};

TEST_F(DnsClientTest, KeepsTheStringsOfEachRecordApartInTheAskedClass) {
  DnsClient client(options());
  const auto answers = client.ask({{"strings.test"}, {"id.server", DnsType::txt, DnsClass::chaos}});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].err);
  EXPECT_EQ(answers[0].records, (Records{{"ecs", "192.0.2.0/24/24/0"}, {"ns", "x y"}}));
  EXPECT_FALSE(answers[1].err);
  EXPECT_EQ(answers[1].records, Records{{"site-7"}});
  const auto seen = responder.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].dnsClass, ARES_CLASS_CHAOS);
}

// Only a server's word on the name is definite: a failure, a refusal or silence says nothing
// about what the name holds.
TEST_F(DnsClientTest, FailuresAreReasonsWithoutRecords) {
  DnsClient client(options(std::chrono::milliseconds(300), 1));
  struct Case {
    std::string name;
    std::string reason;
    bool definite;
    bool serverFailure;  // told apart from every other failure
  };
  const std::vector<Case> cases = {
      {"servfail.test", "server failure", false, true},
      {"refused.test", "query refused", false, false},
      {"missing.test", reasonNoSuchHost, true, false},
      {"empty.test", "no answer", true, false},
      {"silent.test", reasonTimeout, false, false},
      {"bad..name", "Misformatted domain name", false, false},
  };
  for (const auto& [name, reason, definite, serverFailure] : cases) {
    const DnsAnswer got = client.ask({{name}}).front();
    EXPECT_EQ(got.err, reason) << name;
    EXPECT_TRUE(got.records.empty()) << name;
    EXPECT_EQ(got.definite, definite) << name;
    EXPECT_EQ(got.serverFailure, serverFailure) << name;
  }
}

// The DO bit goes out only on the questions that ask for it, and the AD flag of each answer
// comes back with it.
TEST_F(DnsClientTest, AsksForDnssecRecordsAndReadsTheAuthenticatedFlag) {
  DnsClient client(options());
  DnsQuestion withDo{"signed.test", DnsType::a};
  withDo.dnssecOk = true;
  const auto answers = client.ask({withDo, {"signed.test", DnsType::a}, {"servfail.test"}});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].addresses, std::vector<std::string>{"192.0.2.9"});
  EXPECT_TRUE(answers[0].authenticated);
  EXPECT_EQ(answers[1].addresses, std::vector<std::string>{"192.0.2.9"});
  EXPECT_FALSE(answers[1].authenticated);
  EXPECT_FALSE(answers[2].authenticated);
  std::map<bool, int> asked;  // by DO bit
  for (const auto& seen : responder.seen()) {
    if (seen.name == "signed.test") ++asked[seen.dnssecOk];
  }
  EXPECT_EQ(asked, (std::map<bool, int>{{false, 1}, {true, 1}}));
}

TEST_F(DnsClientTest, AsksForAddressesOfEitherFamilyBesideText) {
  DnsClient client(options());
  const auto answers = client.ask({{"whoami.test", DnsType::a},
                                   {"whoami.test", DnsType::aaaa},
                                   {"whoami.test", DnsType::txt},
                                   {"empty.test", DnsType::a}});
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].addresses, (std::vector<std::string>{"192.0.2.7", "192.0.2.8"}));
  EXPECT_TRUE(answers[0].records.empty());
  EXPECT_EQ(answers[1].addresses, std::vector<std::string>{"2001:db8::7"});
  EXPECT_EQ(answers[2].records, Records{{"not an address"}});
  EXPECT_TRUE(answers[2].addresses.empty());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(answers[i].definite && !answers[i].err) << i;
  EXPECT_EQ(answers[3].err, "no answer");
  EXPECT_TRUE(answers[3].definite);
}

// 20 records of 250 bytes do not fit a UDP reply: it comes truncated, and the client asks
// again over TCP and reads the whole of it.
TEST_F(DnsClientTest, ReadsAnAnswerTooLargeForUdpOverTcp) {
  DnsClient client(options());
  const DnsAnswer got = client.ask({{"large.test"}}).front();
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.records, records(20, 1, 250));
  const auto seen = responder.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].overTcp);
  EXPECT_TRUE(seen[1].overTcp);
}

// Outside input is bounded: many records, or records of many long strings, are cut to the
// client's limits, and no byte value upsets anything.
TEST_F(DnsClientTest, BoundsWhatItKeepsOfAnAnswer) {
  DnsClient client(options());
  const auto answers = client.ask({{"many.test"}, {"heavy.test"}, {"binary.test"}});
  EXPECT_EQ(answers[0].records, records(txtAnswerRecordLimit, 1, 8));
  const std::size_t fitting = txtAnswerByteLimit / (4 * 255);
  EXPECT_EQ(answers[1].records, records(fitting, 4, 255));
  EXPECT_EQ(answers[2].records, (Records{{everyByte(), std::string("a\0b", 3)}}));
}

// Several threads asking at once share the client's one event thread.
TEST_F(DnsClientTest, AnswersSeveralAskersAtOnce) {
  DnsClient client(options());
  std::vector<std::thread> askers;
  std::vector<std::vector<DnsAnswer>> answers(4);
  for (auto& mine : answers) {
    askers.emplace_back([&client, &mine] {
      mine = client.ask(std::vector<DnsQuestion>(25, DnsQuestion{"strings.test"}));
    });
  }
  for (auto& asker : askers) asker.join();
  for (const auto& mine : answers) {
    ASSERT_EQ(mine.size(), 25u);
    for (const auto& answer : mine) EXPECT_EQ(answer.records.size(), 2u);
  }
}

TEST(DnsClient, ABadServerListIsTheReasonOfEveryAnswer) {
  DnsClient client({"not a server", std::chrono::seconds(1), 1});
  const auto answers = client.ask({{"strings.test"}, {"id.server", DnsType::txt, DnsClass::chaos}});
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.err);
    EXPECT_NE(answer.err->find("DNS client"), std::string::npos) << *answer.err;
  }
}

}  // namespace
}  // namespace dnslens
