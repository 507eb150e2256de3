#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dns/client.h"
#include "kit/core/mutex.h"
#include "probe/nameservers.h"

// Which encrypted resolvers the configured ones designate (RFC 9462): the answers to
// `_dns.resolver.arpa` SVCB read as pure functions, and the memory that asks again only when
// the configured set changes or an hour has passed.
namespace dnslens {

inline constexpr std::string_view designationName = "_dns.resolver.arpa";

// The question each configured resolver is asked, of it alone.
DnsQuestion designationQuestion();

enum class EncryptedDns { tls, https, quic };

// One ServiceMode record that names an encrypted way to the resolver.
struct Designation {
  std::string target;                   // raw bytes, outside text
  std::vector<EncryptedDns> protocols;  // distinct, in the record's alpn order
  std::optional<std::uint16_t> port;
  std::string dohPath;  // the DNS over HTTPS path, raw bytes; empty without DNS over HTTPS
  // The ipv4hint and ipv6hint addresses, each as its 4 or 16 bytes.
  std::vector<std::string> addressHints;
  friend bool operator==(const Designation&, const Designation&) = default;
};

// The records of `answer` that name an encrypted way, lowest priority first. AliasMode
// (priority 0), a target of the root, no known protocol, a mandatory key not understood, or
// a parameter whose value cannot be read: that record is left out.
std::vector<Designation> designationsOf(const DnsAnswer& answer);

// What one configured resolver said of itself.
struct DesignatedResolver {
  std::string server;                     // as asked: the address, with "%zone" when scoped
  std::vector<Designation> designations;  // never empty
  // A resolver on a private address whose designations all lead to public addresses, none
  // its own: it passed the question on, and a public resolver answered for it.
  bool passedOn = false;
  friend bool operator==(const DesignatedResolver&, const DesignatedResolver&) = default;
};

// Whether `server`'s designations are a public resolver's that it passed on.
bool passedOn(std::string_view server, const std::vector<Designation>& designations);

// The servers to ask: every configured resolver as it is asked directly, but systemd-resolved's
// stub, whose upstreams the probe lists in its place; each once.
std::vector<std::string> designationServers(const std::vector<ConfiguredResolver>& configured);

// When the servers were last asked.
struct DesignationsAsked {
  std::vector<std::string> servers;
  std::chrono::steady_clock::time_point at;
};
inline constexpr std::chrono::hours designationInterval{1};

// Whether to ask again: never asked, another set of servers (in any order), or an hour gone.
bool designationsDue(const std::optional<DesignationsAsked>& last,
                     const std::vector<std::string>& servers,
                     std::chrono::steady_clock::time_point now);

// A resolver nearby answers within this; a round waits so long at most from its start for the
// answers it asked for, so that the first round tells them, while a silent server holds it up
// no longer than this.
inline constexpr std::chrono::milliseconds designationGrace{250};

// Keeps the last findings between rounds and asks again only when due, waiting for answers
// no longer than it is told: one still out then is heard from in a later round. Safe from any
// thread.
class DesignationMemory {
 public:
  // The answer of `server` alone to designationQuestion(); blocks, under its own deadline.
  using Ask = std::function<DnsAnswer(const std::string& server)>;
  explicit DesignationMemory(Ask ask);
  DesignationMemory(const DesignationMemory&) = delete;
  DesignationMemory& operator=(const DesignationMemory&) = delete;

  // When due, asks each of `servers` not being asked already, each on a thread of its own.
  void start(const std::vector<std::string>& servers, std::chrono::steady_clock::time_point now)
      EXCLUDES(mu_);
  // What `servers` designate, as far as their answers have come by `waitUntil`.
  std::vector<DesignatedResolver> known(const std::vector<std::string>& servers,
                                        std::chrono::steady_clock::time_point waitUntil)
      EXCLUDES(mu_);

 private:
  // An ask still out; its future, std::async's, waits for it when destroyed.
  struct Pending {
    std::string server;
    std::future<DnsAnswer> answer;
  };
  // Keeps the answers that have come by `waitUntil`.
  void takeAnswered(std::chrono::steady_clock::time_point waitUntil) REQUIRES(mu_);

  Ask ask_;
  kit::Mutex mu_;
  std::optional<DesignationsAsked> asked_ GUARDED_BY(mu_);
  std::vector<Pending> pending_ GUARDED_BY(mu_);
  // The designations of each server that gave any in its last answer.
  std::map<std::string, std::vector<Designation>> found_ GUARDED_BY(mu_);
};

}  // namespace dnslens
