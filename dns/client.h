#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ares_channeldata;

namespace dnslens {

// The classes questions are asked in: the Internet's, and CHAOS for servers' own names
// ("id.server").
enum class DnsClass : std::uint16_t { internet = 1, chaos = 3 };

// The record types asked for: an address of either family, or text.
enum class DnsType : std::uint16_t { a = 1, txt = 16, aaaa = 28 };

struct DnsQuestion {
  std::string name;
  DnsType type = DnsType::txt;
  DnsClass dnsClass = DnsClass::internet;
  // Asks for DNSSEC records (the DO bit), so that a validating resolver says whether it
  // checked the answer's signatures.
  bool dnssecOk = false;
};

// An answer is outside input: at most this many records are kept, and at most this many
// bytes of strings over all of them; the rest is dropped. (One string holds at most 255
// bytes, as the message format has it.)
inline constexpr std::size_t txtAnswerRecordLimit = 64;
inline constexpr std::size_t txtAnswerByteLimit = 16 * 1024;

struct DnsAnswer {
  // One entry per TXT record of the asked class, holding that record's strings apart, as raw
  // bytes: callers make them printable before showing them.
  std::vector<std::vector<std::string>> records;
  std::optional<std::string> err;  // the reason, when no record came
  // The addresses of an address question's records, in text form, at most
  // txtAnswerRecordLimit of them.
  std::vector<std::string> addresses{};
  // A server said what the name holds: records, none, or no such name. Not so for a timeout,
  // an unreachable server, or one that failed or refused the question.
  bool definite = false;
  // The last server asked answered SERVFAIL, as a validating resolver does for a name whose
  // signatures do not check out.
  bool serverFailure = false;
  // The answer carried the AD flag: the resolver says it checked its signatures.
  bool authenticated = false;
};

struct DnsClientOptions {
  // Servers as "address[:port]" joined by commas (IPv6 in brackets with a port); empty for
  // the system's configured resolvers, followed as they change.
  std::string servers;
  // Each try waits this long for its answer, and a question gets `tries` of them over the
  // servers in turn, so that no question takes much longer than their product.
  std::chrono::milliseconds tryTimeout{1500};
  int tries = 2;
};

// A DNS client over c-ares: every question goes out at once on c-ares's own event thread,
// over UDP and, when an answer comes truncated, again over TCP. No thread per question.
class DnsClient {
 public:
  explicit DnsClient(const DnsClientOptions& options = {});
  // Cancels what is still being asked: no ask may be running.
  ~DnsClient();
  DnsClient(const DnsClient&) = delete;
  DnsClient& operator=(const DnsClient&) = delete;

  // The answers of every question, in the questions' order; blocks until each is answered or
  // has used its tries. Safe from any thread, several at once.
  std::vector<DnsAnswer> ask(const std::vector<DnsQuestion>& questions);

 private:
  ares_channeldata* channel_ = nullptr;  // none when c-ares could not start
  std::string startError_;               // then why
};

}  // namespace dnslens
