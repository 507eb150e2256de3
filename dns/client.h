#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dnslens {

class DnsEventLoop;

// The classes questions are asked in: the Internet's, and CHAOS for servers' own names
// ("id.server").
enum class DnsClass : std::uint16_t { internet = 1, chaos = 3 };

// The record types asked for: an address of either family, text, an address's name, or a
// service binding.
enum class DnsType : std::uint16_t { a = 1, ptr = 12, txt = 16, aaaa = 28, svcb = 64 };

struct DnsQuestion {
  std::string name;
  DnsType type = DnsType::txt;
  DnsClass dnsClass = DnsClass::internet;
  // Asks for DNSSEC records (the DO bit), so that a validating resolver says whether it
  // checked the answer's signatures.
  bool dnssecOk = false;
  // Asks the server to resolve the name (the RD flag); off for a question only the server
  // itself answers, such as its own view of the asker's address.
  bool recursionDesired = true;
};

// An answer is outside input: at most this many records are kept, and at most this many
// bytes of strings over all of them; the rest is dropped. (One string holds at most 255
// bytes, as the message format has it.)
inline constexpr std::size_t txtAnswerRecordLimit = 64;
inline constexpr std::size_t txtAnswerByteLimit = 16 * 1024;

// Why no record came; DnsAnswer::code tells more where the failure says so.
enum class DnsFailure {
  none,               // records came
  timeout,            // no reply within the question's deadline
  serverFailure,      // SERVFAIL, as a validating resolver answers for a broken chain
  refused,            // REFUSED
  connectionRefused,  // the server's port is closed
  noSuchName,         // NXDOMAIN
  noRecords,          // the name holds none of the asked type
  otherRcode,         // another response code: `code` is it
  otherStatus,        // another c-ares status: `code` is it
  notStarted,         // the client could not start: `code` is c-ares's status
};

// One SVCB record (RFC 9460) as it came: the parameters' values are raw bytes, which whoever
// knows their keys reads.
struct ServiceBinding {
  std::uint16_t priority = 0;  // 0 for AliasMode
  std::string target;          // raw bytes, without the final dot; empty for the root
  struct Param {
    std::uint16_t key = 0;
    std::string value;
    friend bool operator==(const Param&, const Param&) = default;
  };
  std::vector<Param> params;  // in the record's order
  friend bool operator==(const ServiceBinding&, const ServiceBinding&) = default;
};

struct DnsAnswer {
  // One entry per TXT record of the asked class, holding that record's strings apart, as raw
  // bytes: callers make them printable before showing them.
  std::vector<std::vector<std::string>> records;
  DnsFailure failure = DnsFailure::none;
  int code = 0;
  // The addresses of an address question's records, in text form, at most
  // txtAnswerRecordLimit of them.
  std::vector<std::string> addresses{};
  // The names of a PTR question's records, as raw bytes, at most txtAnswerRecordLimit of them.
  std::vector<std::string> names{};
  // The records of an SVCB question, at most txtAnswerRecordLimit of them; their parameters'
  // values count towards txtAnswerByteLimit.
  std::vector<ServiceBinding> bindings{};
  // A server said what the name holds: records, none, or no such name. Not so for a timeout,
  // an unreachable server, or one that failed or refused the question.
  bool definite = false;
  // The answer carried the AD flag: the resolver says it checked its signatures.
  bool authenticated = false;
  // How long the kept records may be kept, in seconds: the least TTL among them; zero when
  // none was kept.
  std::uint32_t ttlSeconds = 0;

  bool failed() const { return failure != DnsFailure::none; }
};

// The mnemonic of a response code ("SERVFAIL") and c-ares's words for one of its statuses,
// for whoever puts a failure into words.
std::string rcodeName(int rcode);
std::string statusText(int status);

// The answer a whole DNS message gives to `question`, read as an answer from the network is:
// for tests, which build the message's bytes themselves.
DnsAnswer answerOfMessage(const std::vector<unsigned char>& message, const DnsQuestion& question);

struct DnsClientOptions {
  // Servers as "address[:port]" joined by commas (IPv6 in brackets with a port); empty for
  // the system's configured resolvers, read again at every ask.
  std::string servers;
  // Each try waits this long for its answer, and a question gets `tries` of them on each
  // server in turn.
  std::chrono::milliseconds tryTimeout{1500};
  int tries = 2;
  // A SERVFAIL or REFUSED is the answer, not a reason to ask again.
  bool refusalIsAnswer = false;
  // Where the system's resolvers are read from when `servers` is empty; empty for the
  // platform's own place. Tests point it at a file of their own.
  std::string resolvConf{};
};

// A DNS client over c-ares: every question of an ask goes out at once, over UDP and, when an
// answer comes truncated, again over TCP, on a fresh channel driven by the shared event loop.
// A fresh channel per ask reads the system's resolvers as they are now, and gives every first
// try the whole tryTimeout: c-ares shortens tries to a multiple of the server's recent
// answers, which a slow refusal after fast answers would not survive.
class DnsClient {
 public:
  DnsClient(DnsEventLoop& loop, const DnsClientOptions& options);
  DnsClient(const DnsClient&) = delete;
  DnsClient& operator=(const DnsClient&) = delete;

  // The answers of every question, in the questions' order; blocks until each is answered or
  // has used its tries. Safe from any thread, several at once.
  std::vector<DnsAnswer> ask(const std::vector<DnsQuestion>& questions);

 private:
  DnsEventLoop& loop_;
  DnsClientOptions options_;
};

}  // namespace dnslens
