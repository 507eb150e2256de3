#include "probe/dnssec_check.h"

#include <algorithm>

#include "probe/operator.h"

namespace dnslens {
namespace {

bool resolved(const DnsAnswer& answer) {
  return !answer.addresses.empty();
}

// The test names of `role` whose answers pass `test`.
std::vector<std::string_view> namesWhere(const std::vector<DnsAnswer>& answers, DnssecRole role,
                                         const auto& test) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < dnssecTestNames.size() && i < answers.size(); ++i) {
    if (dnssecTestNames[i].role == role && test(answers[i]))
      names.push_back(dnssecTestNames[i].name);
  }
  return names;
}

bool anyOf(const std::vector<DnsAnswer>& answers, DnssecRole role, const auto& test) {
  return !namesWhere(answers, role, test).empty();
}

bool allOf(const std::vector<DnsAnswer>& answers, DnssecRole role, const auto& test) {
  return !anyOf(answers, role, [&](const DnsAnswer& a) { return !test(a); });
}

// Where the control sits in the table.
std::size_t controlIndex() {
  const auto control = std::find_if(dnssecTestNames.begin(), dnssecTestNames.end(),
                                    [](const auto& t) { return t.role == DnssecRole::control; });
  return static_cast<std::size_t>(control - dnssecTestNames.begin());
}

std::string listed(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  return text;
}

std::string reasonOf(const DnsAnswer& answer) {
  return printableText(answer.err.value_or("no address"));
}

// Why nothing can be told, from the first fault found in the order the verdict looks.
std::string cantTellReason(const std::vector<DnsAnswer>& answers) {
  if (anyOf(answers, DnssecRole::nonexistent, resolved))
    return "the resolver answers even a name that cannot exist, as a captive portal does";
  const DnsAnswer& control = answers[controlIndex()];
  if (!resolved(control)) {
    return "the correctly signed " + std::string(dnssecTestNames[controlIndex()].name) +
           " did not resolve: " + reasonOf(control);
  }
  std::string unclear;
  for (std::size_t i = 0; i < dnssecTestNames.size(); ++i) {
    if (dnssecTestNames[i].role != DnssecRole::broken || answers[i].serverFailure) continue;
    unclear += (unclear.empty() ? "" : "; ") + std::string(dnssecTestNames[i].name) + ": " +
               reasonOf(answers[i]);
  }
  return unclear;
}

}  // namespace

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
  if (got.size() != dnssecTestNames.size() || anyOf(got, DnssecRole::nonexistent, resolved) ||
      !allOf(got, DnssecRole::control, resolved))
    return result;
  if (anyOf(got, DnssecRole::broken, resolved))
    result.verdict = DnssecVerdict::notValidated;
  else if (allOf(got, DnssecRole::broken, [](const DnsAnswer& a) { return a.serverFailure; }))
    result.verdict = DnssecVerdict::validated;
  return result;
}

std::string dnssecLine(const DnssecResult& result, std::optional<bool> stubValidates) {
  switch (result.verdict) {
    case DnssecVerdict::validated: {
      std::string line = "DNSSEC: validated";
      if (stubValidates)
        line += *stubValidates ? " by systemd-resolved" : " by the upstream resolver";
      // What programs that read the flag (for keys published in DNS) can rely on.
      if (!result.answers[controlIndex()].authenticated)
        line += "; answers arrive without the AD flag";
      return line;
    }
    case DnssecVerdict::notValidated:
      return "DNSSEC: not validated \u2014 a forged signature was accepted for " +
             listed(namesWhere(result.answers, DnssecRole::broken, resolved));
    case DnssecVerdict::cantTell:
      break;
  }
  if (result.answers.size() != dnssecTestNames.size()) return "DNSSEC: can't tell";
  return "DNSSEC: can't tell (" + cantTellReason(result.answers) + ")";
}

}  // namespace dnslens
