#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "probe/nameservers.h"

namespace dnslens {

// What the system itself tells of its DNS, beside what the queries show: how the queries
// travel to the resolver, and whether a local stub checks DNSSEC signatures itself.

enum class Transport { plain, encrypted, unknown };

// glibc's resolver alone, which speaks plain UDP and TCP to the configured servers.
struct SystemResolverTransport {
  friend bool operator==(const SystemResolverTransport&, const SystemResolverTransport&) = default;
};

// Only resolvers on this machine are configured; how they forward is not known.
struct LocalResolverTransport {
  friend bool operator==(const LocalResolverTransport&, const LocalResolverTransport&) = default;
};

// systemd-resolved's DNS over TLS setting: "no", "opportunistic" or "yes".
enum class DotMode { off, opportunistic, strict, unknown };

// How one answer reached systemd-resolved, as its flags tell.
enum class AnswerTravel { encrypted, plain, local };

struct ResolvedTransport {
  DotMode mode = DotMode::unknown;     // the weakest of the servers that may have answered
  std::optional<AnswerTravel> travel;  // none when no answer came to observe
  friend bool operator==(const ResolvedTransport&, const ResolvedTransport&) = default;
};

// Servers that Windows asks over DNS over HTTPS in one way.
struct DohGroup {
  bool automaticTemplate = false;  // the system's template, else one set by hand
  bool plainFallback = false;      // may fall back to plain text
  std::vector<std::string> servers;
  friend bool operator==(const DohGroup&, const DohGroup&) = default;
};

struct DohTransport {
  std::vector<DohGroup> encrypted;  // by mode, as first met
  std::vector<std::string> plain;   // the servers asked in plain text
  friend bool operator==(const DohTransport&, const DohTransport&) = default;
};

// Where a finding comes from and what it learned; none when nothing could be learned.
using TransportSource = std::variant<std::monostate, SystemResolverTransport,
                                     LocalResolverTransport, ResolvedTransport, DohTransport>;

struct TransportFinding {
  Transport transport = Transport::unknown;
  TransportSource source;
  friend bool operator==(const TransportFinding&, const TransportFinding&) = default;
};

struct SystemDnsFacts {
  TransportFinding transport;
  // Whether a local stub resolver validates DNSSEC itself; none when no such stub answers.
  std::optional<bool> stubValidates;
  friend bool operator==(const SystemDnsFacts&, const SystemDnsFacts&) = default;
};

// Asks the system (its resolver service or its settings), and resolves `probeName` once
// through it where that tells how the answer travelled. `configured`: the resolvers the probe
// read. Blocks, bounded by its own deadlines of a few seconds; for the checks' worker.
SystemDnsFacts observeSystemDns(const std::string& probeName,
                                const std::vector<ConfiguredResolver>& configured);

}  // namespace dnslens
