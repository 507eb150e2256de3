#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/direct_probes.h"
#include "dns/client.h"

// Whether names that do not exist are reported so, or answered with an address anyway (a
// provider's search page, a login page, or something in the path that rewrites answers). The
// verdict is a pure function of the answers, so that every case is tested without a network.
namespace dnslens {

// Letters in a random label: no registry holds such a name by chance.
inline constexpr std::size_t randomLabelLength = 16;

// A label of randomLabelLength letters a-z from the system's random source.
std::string randomLabel();

// One round's names, fresh every round so that no cache answers them. Absolute (a final dot)
// on real top-level domains: no search suffix is added, and only a resolver that rewrites
// answers gives them an address.
struct NonexistentNames {
  std::string com;     // www.<label>.com., through the system's resolvers
  std::string net;     // <label>.net., through the system's resolvers
  std::string direct;  // www.<label>.com., to the public resolvers asked directly
};
NonexistentNames freshNonexistentNames();

// The address questions of the names asked through the system's resolvers.
std::vector<DnsQuestion> systemNonexistentQuestions(const NonexistentNames& names);

// The public resolvers asked the direct name, when they answered as themselves this round:
// both answer a name that does not exist with NXDOMAIN.
inline constexpr std::array<std::string_view, 2> nonexistentDirectServers = {"8.8.8.8", "1.1.1.1"};

enum class NonexistentVerdict {
  honest,     // both names reported as not existing
  rewritten,  // a name that does not exist was answered with an address
  everyName,  // and so was the reserved name: a captive portal, which ends at login
  inPath,     // a public resolver asked directly, answering as itself, gave an address
  unknown,    // failures, timeouts, refusals: nothing to tell
};

// The direct name's answer from one public resolver.
struct DirectNonexistent {
  std::string server;
  DnsAnswer answer;
};

struct NonexistentAnswers {
  std::vector<DnsAnswer> system;  // of com and net, in that order
  DnsAnswer reserved;             // of the DNSSEC check's name under .invalid
  std::vector<DirectNonexistent> direct = {};
};

// The first that holds of everyName, inPath (which tells more than rewritten: the rewriting is
// on the way, not at a resolver), rewritten and honest; unknown when the system's resolvers did
// not report both names as not existing and no address came.
NonexistentVerdict nonexistentVerdict(const NonexistentAnswers& answers);

struct NonexistentResult {
  NonexistentNames names;
  NonexistentAnswers answers;
  NonexistentVerdict verdict = NonexistentVerdict::unknown;
  // The address the verdict rests on, and the server that gave it for inPath; none for honest
  // and unknown.
  std::optional<std::string> address = std::nullopt;
  std::optional<std::string> server = std::nullopt;
  // The reverse name of `address`, when one was found within its question's deadline.
  std::optional<std::string> reverseName = std::nullopt;
};

using AskServer = std::function<std::vector<DnsAnswer>(const std::string& server,
                                                       const std::vector<DnsQuestion>& questions)>;
using AskSystem = std::function<std::vector<DnsAnswer>(const std::vector<DnsQuestion>&)>;

// The direct name asked of each of nonexistentDirectServers whose verdict in `direct` is own.
std::vector<DirectNonexistent> askDirectNonexistent(const std::string& name,
                                                    const std::vector<DirectResult>& direct,
                                                    const AskServer& ask);

// The verdict over `answers`; for a rewritten address, its reverse name asked through `system`.
NonexistentResult nonexistentCheck(NonexistentNames names, NonexistentAnswers answers,
                                   const AskSystem& system);

}  // namespace dnslens
