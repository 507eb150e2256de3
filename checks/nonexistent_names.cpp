/*
 * Makes up names that should not exist and judges from their answers whether something answers
 * them anyway. The names from freshNonexistentNames are asked through systemNonexistentQuestions
 * and, for the direct one, askDirectNonexistent, which needs the round's direct verdicts first.
 * With the answers collected, nonexistentCheck has nonexistentVerdict choose the case and then
 * picks out the address behind it.
 */
#include "checks/nonexistent_names.h"

#include <algorithm>
#include <random>

#include "kit/core/ip_address.h"

namespace dnslens {
namespace {

bool answered(const DnsAnswer& answer) {
  return !answer.addresses.empty();
}

// NXDOMAIN, or NOERROR without an address.
bool reportedMissing(const DnsAnswer& answer) {
  // Any other failure counts as neither missing nor answered, which is what can leave
  // nonexistentVerdict at unknown.
  return answer.definite &&
         (answer.failure == DnsFailure::noSuchName || answer.failure == DnsFailure::noRecords);
}

const DnsAnswer* firstAnswered(const std::vector<DnsAnswer>& answers) {
  const auto found = std::find_if(answers.begin(), answers.end(), answered);
  return found == answers.end() ? nullptr : &*found;
}

const DirectNonexistent* firstAnswered(const std::vector<DirectNonexistent>& direct) {
  const auto found = std::find_if(direct.begin(), direct.end(),
                                  [](const DirectNonexistent& d) { return answered(d.answer); });
  return found == direct.end() ? nullptr : &*found;
}

bool isNonexistentDirectServer(const std::string& server) {
  return std::find(nonexistentDirectServers.begin(), nonexistentDirectServers.end(), server) !=
         nonexistentDirectServers.end();
}

// Its PTR question's name; none for a text that is no address.
std::optional<std::string> reverseQueryName(const std::string& address) {
  const auto reversed = kit::reversedAddress(address);
  if (!reversed) return std::nullopt;
  return reversed->labels + (reversed->ipv6 ? "ip6.arpa." : "in-addr.arpa.");
}

// The first reverse name of `address`, less its final dot; none when there is none or no
// answer came in time. 0.0.0.0 and :: name nothing.
std::optional<std::string> reverseNameOf(const std::string& address, const AskSystem& system) {
  const auto name = reverseQueryName(address);
  if (!name || kit::isUnspecifiedAddress(address)) return std::nullopt;
  auto answers = system({{*name, DnsType::ptr}});
  if (answers.empty() || answers.front().names.empty()) return std::nullopt;
  std::string found = std::move(answers.front().names.front());
  if (!found.empty() && found.back() == '.') found.pop_back();
  return found;
}

}  // namespace

std::string randomLabel() {
  // Every letter from the device itself: no label follows from an earlier one.
  std::random_device device;
  // Drawn as int because the standard does not allow char as this distribution's type; both ends
  // are included.
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string label(randomLabelLength, 'a');
  for (char& c : label) c = static_cast<char>(letter(device));
  return label;
}

NonexistentNames freshNonexistentNames() {
  // Three separate labels, so that a cached answer to the system's com question cannot serve the
  // direct one.
  return {"www." + randomLabel() + ".com.", randomLabel() + ".net.",
          "www." + randomLabel() + ".com."};
}

std::vector<DnsQuestion> systemNonexistentQuestions(const NonexistentNames& names) {
  return {{names.com, DnsType::a}, {names.net, DnsType::a}};
}

NonexistentVerdict nonexistentVerdict(const NonexistentAnswers& answers) {
  const bool rewritten = firstAnswered(answers.system) != nullptr;
  // Tested before the direct answers, because a network that answers even the reserved name can
  // account for an address from a direct server too.
  if (rewritten && answered(answers.reserved)) return NonexistentVerdict::everyName;
  if (firstAnswered(answers.direct) != nullptr) return NonexistentVerdict::inPath;
  if (rewritten) return NonexistentVerdict::rewritten;
  // The count matters because all_of is true for an empty list; one name reported missing and one
  // timed out is unknown, not honest.
  const bool honest = answers.system.size() == 2 &&
                      std::all_of(answers.system.begin(), answers.system.end(), reportedMissing);
  return honest ? NonexistentVerdict::honest : NonexistentVerdict::unknown;
}

std::vector<DirectNonexistent> askDirectNonexistent(const std::string& name,
                                                    const std::vector<DirectResult>& direct,
                                                    const AskServer& ask) {
  std::vector<DirectNonexistent> asked;
  for (const DirectResult& result : direct) {
    // A server with any other verdict is skipped, since an address from it could come from
    // whatever stands in its place.
    if (result.verdict != Verdict::own || !isNonexistentDirectServer(result.server)) continue;
    auto answers = ask(result.server, {{name, DnsType::a}});
    answers.resize(1);  // a source that gave none told nothing
    asked.push_back({result.server, std::move(answers.front())});
  }
  return asked;
}

NonexistentResult nonexistentCheck(NonexistentNames names, NonexistentAnswers answers,
                                   const AskSystem& system) {
  NonexistentResult result{std::move(names), std::move(answers)};
  result.verdict = nonexistentVerdict(result.answers);
  const NonexistentAnswers& got = result.answers;
  switch (result.verdict) {
    case NonexistentVerdict::everyName:
      result.address = got.reserved.addresses.front();
      break;
    case NonexistentVerdict::inPath: {
      // Not null here: inPath is returned only when this same search found an answer, whose
      // address list is then not empty.
      const DirectNonexistent& direct = *firstAnswered(got.direct);
      result.server = direct.server;
      result.address = direct.answer.addresses.front();
      break;
    }
    case NonexistentVerdict::rewritten:
      result.address = firstAnswered(got.system)->addresses.front();
      // The one case that sends a further question, so the check may wait here for its answer.
      result.reverseName = reverseNameOf(*result.address, system);
      break;
    case NonexistentVerdict::honest:
    case NonexistentVerdict::unknown:
      break;
  }
  return result;
}

}  // namespace dnslens
