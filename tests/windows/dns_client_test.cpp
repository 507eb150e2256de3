// winsock2.h must come before windows.h, which c-ares's header includes.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dns/client.h"
#include "dns/event_loop.h"
#include "kit/core/sockets.h"
#include "support/dns_reply.h"

namespace dnslens {
namespace {

using testing::dnsQuestion;
using testing::dnsReply;
using testing::DnsReplyPlan;

// A UDP DNS server on 127.0.0.1, on a port of its own, on a thread of its own: TXT records
// of two strings for any IN question, the server's name for CHAOS "id.server", NXDOMAIN for
// the rest. Wine shares the host's loopback, and nothing leaves it.
class LoopbackResponder {
 public:
  LoopbackResponder() {
    kit::startSockets();
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof addr;
    bind(socket_, reinterpret_cast<sockaddr*>(&addr), size);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackResponder() {
    stopping_ = true;
    thread_.join();
    closesocket(socket_);
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static DnsReplyPlan plan(const std::string& name, ares_dns_class_t dnsClass) {
    if (dnsClass == ARES_CLASS_CHAOS && name == "id.server")
      return {ARES_RCODE_NOERROR, {{"site-7"}}, false};
    if (dnsClass == ARES_CLASS_IN && name == "strings.test")
      return {ARES_RCODE_NOERROR, {{"ns", "192.0.2.53"}}, false};
    return {ARES_RCODE_NXDOMAIN, {}, false};
  }

  // Wakes every 50 ms to see whether it should stop.
  void serve() {
    while (!stopping_) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(socket_, &readable);
      timeval wait{0, 50 * 1000};
      if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
      std::array<char, 1500> buffer{};
      sockaddr_in peer{};
      int size = sizeof peer;
      const int got = recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                               reinterpret_cast<sockaddr*>(&peer), &size);
      if (got <= 0) continue;
      const auto question = dnsQuestion(reinterpret_cast<const unsigned char*>(buffer.data()),
                                        static_cast<std::size_t>(got));
      if (!question) continue;
      const auto reply = dnsReply(*question, plan(question->name, question->dnsClass));
      sendto(socket_, reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()),
             0, reinterpret_cast<sockaddr*>(&peer), size);
    }
  }

  SOCKET socket_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last: starts once the rest is ready
};

// c-ares as the Windows program builds it: Winsock started, the event loop's WSAPoll and its
// wake-up socket, a CHAOS question, and the strings of one TXT record apart; twice, so that
// the loop, asleep after the first ask, wakes for the second.
TEST(DnsClientTest, AsksALoopbackServerDirectly) {
  LoopbackResponder responder;
  DnsEventLoop loop;
  DnsClient client(loop, {responder.server(), std::chrono::seconds(2), 2});
  for (int round = 0; round < 2; ++round) {
    const auto answers = client.ask(
        {{"strings.test"}, {"id.server", DnsType::txt, DnsClass::chaos}, {"missing.test"}});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].failure, DnsFailure::none) << round;
    EXPECT_EQ(answers[0].records, (std::vector<std::vector<std::string>>{{"ns", "192.0.2.53"}}));
    EXPECT_EQ(answers[1].failure, DnsFailure::none) << round;
    EXPECT_EQ(answers[1].records, std::vector<std::vector<std::string>>{{"site-7"}});
    EXPECT_EQ(answers[2].failure, DnsFailure::noSuchName) << round;
  }
}

}  // namespace
}  // namespace dnslens
