#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dns/client.h"

namespace dnslens {

// Whether the resolver that answers this computer checks DNSSEC signatures: it must refuse
// names signed wrongly on purpose and resolve a correctly signed one. The verdict is a pure
// function of the answers, so that every case is tested without a network.

enum class DnssecRole {
  broken,       // signed wrongly on purpose: a validating resolver answers SERVFAIL
  control,      // signed correctly: must resolve, or nothing can be told
  nonexistent,  // cannot exist: a resolver that resolves it answers every name
};

struct DnssecTestName {
  std::string_view name;
  DnssecRole role;
};

// Test zones go stale (well-known ones have stopped working before): every name the check
// asks is here and nowhere else.
inline constexpr std::array<DnssecTestName, 4> dnssecTestNames = {{
    {"dnssec-failed.org", DnssecRole::broken},
    {"fail01.dnssec.works", DnssecRole::broken},
    {"dnssec.works", DnssecRole::control},
    // Under the top-level name reserved never to exist: no zone of anyone's holds it.
    {"dnssec-check.invalid", DnssecRole::nonexistent},
}};

// The address question of each test name in the table's order, with the DO bit.
std::vector<DnsQuestion> dnssecQuestions();

enum class DnssecVerdict { validated, notValidated, cantTell };

struct DnssecResult {
  std::vector<DnsAnswer> answers;  // one per test name, in the table's order
  DnssecVerdict verdict = DnssecVerdict::cantTell;
};

// Validated when every broken name gives SERVFAIL and the control resolves; not validated when
// the control resolves and so does a broken name; can't tell otherwise: a timeout, the control
// failing, or a resolver that resolves even the name that cannot exist (a captive portal).
DnssecResult dnssecCheck(std::vector<DnsAnswer> answers);

// Whether an answer gave an address.
bool dnssecResolved(const DnsAnswer& answer);
// The test names of `role` whose answers pass `test`, in the table's order.
std::vector<std::string_view> dnssecNamesWhere(const std::vector<DnsAnswer>& answers,
                                               DnssecRole role,
                                               const std::function<bool(const DnsAnswer&)>& test);
// Where the first name of `role` sits in the table.
std::size_t dnssecIndexOf(DnssecRole role);
// Where the control sits in the table.
std::size_t dnssecControlIndex();
// Those of `addresses` that a name that cannot exist resolved to as well, among `answers`
// (one per test name): the answer to every name, not an address of any resolver's.
std::vector<std::string> answeringEveryName(const std::vector<std::string>& addresses,
                                            const std::vector<DnsAnswer>& answers);

}  // namespace dnslens
