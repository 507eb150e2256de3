#include "dns/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dns/channels.h"
#include "dns/event_loop.h"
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
  bool recursionDesired;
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

  using Clock = std::chrono::steady_clock;
  struct Delayed {
    Clock::time_point due;
    std::vector<unsigned char> bytes;
    sockaddr_in peer;
  };

  // The reply and how long it waits before it goes out; none for silence.
  std::optional<std::pair<std::vector<unsigned char>, std::chrono::milliseconds>> reply(
      const unsigned char* data, std::size_t size, bool overTcp) {
    const auto question = dnsQuestion(data, size);
    if (!question) return std::nullopt;
    {
      std::lock_guard lock(mu_);
      seen_.push_back({question->name, question->dnsClass, overTcp, question->dnssecOk,
                       question->recursionDesired});
    }
    const DnsReplyPlan plan = plan_(question->name, question->dnsClass);
    if (plan.silent) return std::nullopt;
    auto bytes = dnsReply(*question, plan);
    if (!overTcp && bytes.size() > testing::udpReplyLimit) bytes = dnsReply(*question, plan, true);
    return std::pair{std::move(bytes), plan.delay};
  }

  void onUdp() {
    std::array<unsigned char, 4096> buffer{};
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const ssize_t got =
        recvfrom(udp_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &size);
    if (got <= 0) return;
    if (auto made = reply(buffer.data(), static_cast<std::size_t>(got), false))
      delayed_.push_back({Clock::now() + made->second, std::move(made->first), peer});
    sendDue();
  }

  // Sends the replies whose time has come; how long until the next, or -1 for none.
  int sendDue() {
    int wait = -1;
    const auto now = Clock::now();
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (it->due <= now) {
        sendto(udp_, it->bytes.data(), it->bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&it->peer), sizeof it->peer);
        it = delayed_.erase(it);
        continue;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->due - now).count();
      wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
      ++it;
    }
    return wait;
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
      if (auto made = reply(pending.data() + 2, size, true)) {
        auto* bytes = &made->first;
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
    while (poll(fds.data(), fds.size(), sendDue()) >= 0) {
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
  std::vector<Delayed> delayed_;                       // the thread's own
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
      {"7.2.0.192.in-addr.arpa",
       {ARES_RCODE_NOERROR, {{"not a name"}}, false, {}, false, {}, {"host-7.example."}}},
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
  DnsEventLoop loop;
};

// A question the server answers of itself goes without the RD flag; the others ask for
// recursion.
TEST_F(DnsClientTest, KeepsTheStringsOfEachRecordApartInTheAskedClass) {
  DnsClient client(loop, options());
  DnsQuestion ownName{"id.server", DnsType::txt, DnsClass::chaos};
  ownName.recursionDesired = false;
  const auto answers = client.ask({{"strings.test"}, ownName});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].failure, DnsFailure::none);
  EXPECT_EQ(answers[0].records, (Records{{"ecs", "192.0.2.0/24/24/0"}, {"ns", "x y"}}));
  EXPECT_EQ(answers[0].ttlSeconds, 60u);
  EXPECT_EQ(answers[1].failure, DnsFailure::none);
  EXPECT_EQ(answers[1].records, Records{{"site-7"}});
  const auto seen = responder.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].dnsClass, ARES_CLASS_CHAOS);
  EXPECT_TRUE(seen[0].recursionDesired);
  EXPECT_FALSE(seen[1].recursionDesired);
}

// Only a server's word on the name is definite: a failure, a refusal or silence says nothing
// about what the name holds. A refusal reads the same whether c-ares hands it on or turns it
// into a status after its tries.
TEST_F(DnsClientTest, FailuresAreValuesWithoutRecords) {
  struct Case {
    std::string name;
    DnsFailure failure;
    int code;
    bool definite;
  };
  const std::vector<Case> cases = {
      {"servfail.test", DnsFailure::serverFailure, 0, false},
      {"refused.test", DnsFailure::refused, 0, false},
      {"missing.test", DnsFailure::noSuchName, 0, true},
      {"empty.test", DnsFailure::noRecords, 0, true},
      {"silent.test", DnsFailure::timeout, 0, false},
      {"bad..name", DnsFailure::otherStatus, ARES_EBADNAME, false},
  };
  for (const bool refusalIsAnswer : {false, true}) {
    DnsClientOptions settings = options(std::chrono::milliseconds(300), 1);
    settings.refusalIsAnswer = refusalIsAnswer;
    DnsClient client(loop, settings);
    for (const auto& c : cases) {
      const DnsAnswer got = client.ask({{c.name}}).front();
      EXPECT_EQ(got.failure, c.failure) << c.name << refusalIsAnswer;
      EXPECT_EQ(got.code, c.code) << c.name;
      EXPECT_TRUE(got.records.empty()) << c.name;
      EXPECT_EQ(got.definite, c.definite) << c.name;
    }
  }
}

// The DO bit goes out only on the questions that ask for it, and the AD flag of each answer
// comes back with it.
TEST_F(DnsClientTest, AsksForDnssecRecordsAndReadsTheAuthenticatedFlag) {
  DnsClient client(loop, options());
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
  DnsClient client(loop, options());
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
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(answers[i].definite && !answers[i].failed()) << i;
  EXPECT_EQ(answers[3].failure, DnsFailure::noRecords);
  EXPECT_TRUE(answers[3].definite);
}

// A name with its final dot goes out as the same name, searched nowhere.
TEST_F(DnsClientTest, ReadsTheNameOfAnAddressAskedByItsAbsoluteName) {
  DnsClient client(loop, options());
  const auto answers =
      client.ask({{"7.2.0.192.in-addr.arpa.", DnsType::ptr}, {"whoami.test.", DnsType::a}});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].names, std::vector<std::string>{"host-7.example"});
  EXPECT_TRUE(answers[0].records.empty()) << "text beside it is not a name";
  EXPECT_EQ(answers[1].addresses, (std::vector<std::string>{"192.0.2.7", "192.0.2.8"}));
  std::vector<std::string> asked;
  for (const auto& seen : responder.seen()) asked.push_back(seen.name);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"7.2.0.192.in-addr.arpa", "whoami.test"}));
}

// 20 records of 250 bytes do not fit a UDP reply: it comes truncated, and the client asks
// again over TCP and reads the whole of it.
TEST_F(DnsClientTest, ReadsAnAnswerTooLargeForUdpOverTcp) {
  DnsClient client(loop, options());
  const DnsAnswer got = client.ask({{"large.test"}}).front();
  EXPECT_FALSE(got.failed());
  EXPECT_EQ(got.records, records(20, 1, 250));
  const auto seen = responder.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].overTcp);
  EXPECT_TRUE(seen[1].overTcp);
}

// Outside input is bounded: many records, or records of many long strings, are cut to the
// client's limits, and no byte value upsets anything.
TEST_F(DnsClientTest, BoundsWhatItKeepsOfAnAnswer) {
  DnsClient client(loop, options());
  const auto answers = client.ask({{"many.test"}, {"heavy.test"}, {"binary.test"}});
  EXPECT_EQ(answers[0].records, records(txtAnswerRecordLimit, 1, 8));
  const std::size_t fitting = txtAnswerByteLimit / (4 * 255);
  EXPECT_EQ(answers[1].records, records(fitting, 4, 255));
  EXPECT_EQ(answers[2].records, (Records{{everyByte(), std::string("a\0b", 3)}}));
}

// Several threads asking at once on one client, each ask on a channel of its own, share the
// one event loop.
TEST_F(DnsClientTest, AnswersSeveralAskersAtOnce) {
  DnsClient client(loop, options());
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
  DnsEventLoop loop;
  DnsClient client(loop, {"not a server", std::chrono::seconds(1), 1});
  const auto answers = client.ask({{"strings.test"}, {"id.server", DnsType::txt, DnsClass::chaos}});
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.failure, DnsFailure::notStarted);
    EXPECT_NE(answer.code, ARES_SUCCESS);
  }
}

// A folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dns_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    path_ = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A resolver configuration naming `server` alone.
void writeResolvConf(const std::filesystem::path& file, const std::string& server) {
  std::ofstream(file) << "nameserver " << server << "\n";
}

// The threads of this process.
std::set<std::string> threadIds() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// How often thread `tid` has gone to sleep and been woken.
std::string voluntarySwitches(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return line;
  }
  return {};
}

// The server's own name as "id.server" tells it.
std::string serverName(DnsClient& client) {
  const auto got = client.ask({{"id.server", DnsType::txt, DnsClass::chaos}}).front();
  return got.records.empty() ? "" : got.records.front().front();
}

class DnsChannelsTest : public DnsClientTest {
 protected:
  DnsChannelsTest() { writeResolvConf(resolvConf, responder.server()); }
  TempFolder folder;
  const std::filesystem::path resolvConf = folder.path() / "resolv.conf";
  // Names itself otherwise than the responder the configuration names first.
  LocalResponder other{[](const std::string& name, ares_dns_class_t dnsClass) {
    if (dnsClass == ARES_CLASS_CHAOS && name == "id.server")
      return DnsReplyPlan{ARES_RCODE_NOERROR, {{"site-8"}}};
    return zone(name, dnsClass);
  }};
};

// Questions on every kind of channel at once, from threads of their own, are all answered by
// one event thread; once they are, it sleeps, however busy the files around it.
TEST_F(DnsChannelsTest, EveryChannelSharesOneEventThreadThatSleepsWhenIdle) {
  DnsChannels channels(resolvConf.string());
  const std::set<std::string> before = threadIds();
  const std::vector<DnsClient*> clients = {&channels.system(), &channels.patientSystem(),
                                           &channels.direct(responder.server()),
                                           &channels.direct(other.server())};
  std::vector<std::vector<DnsAnswer>> answers(clients.size());
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    askers.emplace_back([&, i] {
      answers[i] = clients[i]->ask(std::vector<DnsQuestion>(10, DnsQuestion{"strings.test"}));
    });
  }
  for (auto& asker : askers) asker.join();
  for (const auto& mine : answers) {
    ASSERT_EQ(mine.size(), 10u);
    for (const auto& answer : mine) EXPECT_EQ(answer.records.size(), 2u);
  }
  std::vector<std::string> started;
  for (const auto& id : threadIds()) {
    if (!before.count(id)) started.push_back(id);
  }
  ASSERT_EQ(started.size(), 1u);

  const std::string loopThread = started.front();
  // Asleep once two looks a while apart find the same count.
  std::string settled = voluntarySwitches(loopThread);
  for (int look = 0; look < 50; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string now = voluntarySwitches(loopThread);
    if (now == settled) break;
    settled = now;
  }
  for (int i = 0; i < 10; ++i) {
    const auto file = folder.path() / ("file" + std::to_string(i));
    std::ofstream(file) << "written";
    std::filesystem::rename(file, folder.path() / ("renamed" + std::to_string(i)));
  }
  writeResolvConf(resolvConf, other.server());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(voluntarySwitches(loopThread), settled);
}

// The system's channels read its configuration at every ask: the next question after a change
// goes to the server the configuration names now.
TEST_F(DnsChannelsTest, FollowsAChangedConfiguration) {
  DnsChannels channels(resolvConf.string());
  for (DnsClient* client : {&channels.system(), &channels.patientSystem()}) {
    writeResolvConf(resolvConf, responder.server());
    EXPECT_EQ(serverName(*client), "site-7");
    writeResolvConf(resolvConf, other.server());
    EXPECT_EQ(serverName(*client), "site-8");
  }
}

// An answer that comes within a channel's deadline counts, however fast the server answered
// before: after several quick rounds, one name of a batch is answered 1.2 s late, and the
// refusal of a validating resolver is the answer, asked once.
TEST(DnsChannelDeadlines, ASlowAnswerAfterFastRoundsCounts) {
  const auto slowZone = [](const std::string& name, ares_dns_class_t dnsClass) {
    DnsReplyPlan plan = zone(name, dnsClass);
    if (name == "slow.test") plan = {ARES_RCODE_NOERROR, {{"late"}}};
    if (name == "slow-refusal.test") plan = {ARES_RCODE_SERVFAIL, {}};
    if (name.rfind("slow", 0) == 0) plan.delay = std::chrono::milliseconds(1200);
    return plan;
  };
  struct Case {
    bool direct;
    std::string name;
    DnsFailure failure;
  };
  const std::vector<Case> cases = {
      {true, "slow.test", DnsFailure::none},
      {true, "slow-refusal.test", DnsFailure::serverFailure},
      {false, "slow-refusal.test", DnsFailure::serverFailure},
  };
  for (const auto& c : cases) {
    LocalResponder responder{slowZone};
    TempFolder folder;
    writeResolvConf(folder.path() / "resolv.conf", responder.server());
    DnsChannels channels((folder.path() / "resolv.conf").string());
    DnsClient& client = c.direct ? channels.direct(responder.server()) : channels.patientSystem();
    const std::vector<DnsQuestion> fast(3, DnsQuestion{"strings.test"});
    for (int round = 0; round < 5; ++round) client.ask(fast);
    std::vector<DnsQuestion> batch = fast;
    batch.push_back({c.name});
    const DnsAnswer got = client.ask(batch).back();
    EXPECT_EQ(got.failure, c.failure) << c.name << " direct " << c.direct;
    int asked = 0;
    for (const auto& seen : responder.seen()) asked += seen.name == c.name;
    EXPECT_EQ(asked, 1) << c.name;
  }
}

}  // namespace
}  // namespace dnslens
