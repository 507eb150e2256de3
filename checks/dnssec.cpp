/*
 * Builds the questions that test for DNSSEC validation and turns their answers into a verdict,
 * without sending anything itself. Answers are matched to dnssecTestNames by position alone, so
 * they must come back in the order dnssecQuestions gave. The helpers anyOf and allOf both filter
 * through dnssecNamesWhere, and dnssecCheck combines them into the verdict.
 */
#include "checks/dnssec.h"

#include <algorithm>
#include <iterator>

namespace dnslens {
namespace {

bool anyOf(const std::vector<DnsAnswer>& answers, DnssecRole role,
           const std::function<bool(const DnsAnswer&)>& test) {
  return !dnssecNamesWhere(answers, role, test).empty();
}

// True as well when no answer has the role, since it only looks for a counterexample; dnssecCheck
// compares the sizes first so that missing answers cannot pass this way.
bool allOf(const std::vector<DnsAnswer>& answers, DnssecRole role,
           const std::function<bool(const DnsAnswer&)>& test) {
  return !anyOf(answers, role, [&](const DnsAnswer& a) { return !test(a); });
}

}  // namespace

bool dnssecResolved(const DnsAnswer& answer) {
  return !answer.addresses.empty();
}

std::vector<std::string_view> dnssecNamesWhere(const std::vector<DnsAnswer>& answers,
                                               DnssecRole role,
                                               const std::function<bool(const DnsAnswer&)>& test) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < dnssecTestNames.size() && i < answers.size(); ++i) {
    if (dnssecTestNames[i].role == role && test(answers[i]))
      names.push_back(dnssecTestNames[i].name);
  }
  return names;
}

std::size_t dnssecIndexOf(DnssecRole role) {
  const auto found = std::find_if(dnssecTestNames.begin(), dnssecTestNames.end(),
                                  [role](const auto& t) { return t.role == role; });
  // For a role the table lacks this is the table's size, one past the last valid index.
  return static_cast<std::size_t>(found - dnssecTestNames.begin());
}

std::size_t dnssecControlIndex() {
  return dnssecIndexOf(DnssecRole::control);
}

std::vector<std::string> answeringEveryName(const std::vector<std::string>& addresses,
                                            const std::vector<DnsAnswer>& answers) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < dnssecTestNames.size() && i < answers.size(); ++i) {
    if (dnssecTestNames[i].role != DnssecRole::nonexistent) continue;
    const auto& resolved = answers[i].addresses;
    // Runs once per nonexistent name, so with a second such name in the table an address both
    // resolve to would be listed twice.
    std::copy_if(addresses.begin(), addresses.end(), std::back_inserter(found),
                 [&](const std::string& address) {
                   return std::find(resolved.begin(), resolved.end(), address) != resolved.end();
                 });
  }
  return found;
}

std::vector<DnsQuestion> dnssecQuestions() {
  std::vector<DnsQuestion> questions;
  for (const auto& test : dnssecTestNames) {
    DnsQuestion question{std::string(test.name), DnsType::a};
    question.dnssecOk = true;
    questions.push_back(std::move(question));
  }
  return questions;
}

DnssecResult dnssecCheck(std::vector<DnsAnswer> answers) {
  DnssecResult result{std::move(answers), DnssecVerdict::cantTell};
  const auto& got = result.answers;
  if (got.size() != dnssecTestNames.size() || anyOf(got, DnssecRole::nonexistent, dnssecResolved) ||
      !allOf(got, DnssecRole::control, dnssecResolved))
    return result;
  // One resolved broken name is enough: SERVFAIL for the first and an address for the second gives
  // notValidated, while SERVFAIL and a timeout leave cantTell.
  if (anyOf(got, DnssecRole::broken, dnssecResolved))
    result.verdict = DnssecVerdict::notValidated;
  else if (allOf(got, DnssecRole::broken,
                 [](const DnsAnswer& a) { return a.failure == DnsFailure::serverFailure; }))
    result.verdict = DnssecVerdict::validated;
  return result;
}

}  // namespace dnslens
