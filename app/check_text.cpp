#include "app/check_text.h"

#include <algorithm>

#include "app/bypass_text.h"
#include "app/dns_text.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

constexpr const char* interceptedMark = " \u2014 intercepted";
// A notice names this many checks at most, then how many more turned.
constexpr std::size_t noticeLineLimit = 3;

// Who answered, as far as is known: its networks, else the address it left from.
std::string answeredBy(const DirectEvidence& evidence) {
  if (evidence.networks && !evidence.networks->empty()) return operatorText(*evidence.networks);
  if (!evidence.egress.addresses.empty())
    return kit::printableText(evidence.egress.addresses.front());
  return "a server that does not name itself";
}

std::string listedNames(const std::vector<std::string_view>& names) {
  return kit::listed(std::vector<std::string>(names.begin(), names.end()));
}

std::string reasonOf(const DnsAnswer& answer) {
  return kit::printableText(failureText(answer).value_or("no address"));
}

// Why nothing can be told, from the first fault found in the order the verdict looks.
std::string cantTellReason(const std::vector<DnsAnswer>& answers) {
  if (!dnssecNamesWhere(answers, DnssecRole::nonexistent, dnssecResolved).empty())
    return "the resolver answers even a name that cannot exist, as a captive portal does";
  const DnsAnswer& control = answers[dnssecControlIndex()];
  if (!dnssecResolved(control)) {
    return "the correctly signed " + std::string(dnssecTestNames[dnssecControlIndex()].name) +
           " did not resolve: " + reasonOf(control);
  }
  std::string unclear;
  for (std::size_t i = 0; i < dnssecTestNames.size(); ++i) {
    if (dnssecTestNames[i].role != DnssecRole::broken ||
        answers[i].failure == DnsFailure::serverFailure)
      continue;
    unclear += (unclear.empty() ? "" : "; ") + std::string(dnssecTestNames[i].name) + ": " +
               reasonOf(answers[i]);
  }
  return unclear;
}

std::string withMode(std::string_view mode, std::string_view observed) {
  return mode.empty() ? std::string(observed) : std::string(mode) + ", " + std::string(observed);
}

std::string_view dotModeText(DotMode mode) {
  switch (mode) {
    case DotMode::strict:
      return "DNS over TLS (strict)";
    case DotMode::opportunistic:
      return "DNS over TLS (opportunistic)";
    case DotMode::off:
    case DotMode::unknown:
      break;
  }
  return "";
}

std::string dohModeText(const DohGroup& group) {
  return std::string(group.automaticTemplate ? "automatic template" : "manual template") +
         (group.plainFallback ? ", may fall back to plain text" : "");
}

// Server addresses come from the registry: outside text.
std::string listedServers(const std::vector<std::string>& servers) {
  std::vector<std::string> shown;
  for (const auto& server : servers) shown.push_back(kit::printableText(server));
  return kit::listed(shown);
}

struct TransportWords {
  std::string operator()(std::monostate) const { return ""; }
  std::string operator()(SystemResolverTransport) const {
    return "plain text (the system resolver does not encrypt)";
  }
  std::string operator()(LocalResolverTransport) const {
    return "sent to a local resolver; its upstream transport is unknown";
  }
  std::string operator()(const ResolvedTransport& resolved) const {
    const std::string_view mode = dotModeText(resolved.mode);
    if (!resolved.travel) {
      if (resolved.mode == DotMode::off) return "plain text";
      // Every lookup fails then, and nothing else in the window says why.
      if (resolved.mode == DotMode::strict) {
        return withMode(mode,
                        "and no answer came: strict mode sends nothing in plain text, so lookups "
                        "fail while no DNS server answers over TLS (port 853)");
      }
      return withMode(mode, "no answer to observe");
    }
    switch (*resolved.travel) {
      case AnswerTravel::encrypted:
        return withMode(mode, "this answer travelled encrypted");
      case AnswerTravel::plain:
        return mode.empty() ? "plain text" : withMode(mode, "this answer travelled in plain text");
      case AnswerTravel::local:
        break;
    }
    if (resolved.mode == DotMode::off) return "plain text (this answer never left the machine)";
    return withMode(mode, "this answer never left the machine");
  }
  std::string operator()(const DohTransport& doh) const {
    if (doh.encrypted.empty()) return "plain text";
    std::string text;
    for (const DohGroup& group : doh.encrypted) {
      if (!text.empty()) text += "; ";
      text += "DNS over HTTPS (" + dohModeText(group) + ") for " + listedServers(group.servers);
    }
    if (!doh.plain.empty()) text += "; plain text to " + listedServers(doh.plain);
    return text;
  }
};

struct CheckLineWords {
  std::string operator()(const ConfiguredResult& result) const { return configuredLine(result); }
  std::string operator()(const DirectResult& result) const { return directLine(result); }
  std::string operator()(const SubnetResult& result) const { return subnetLine(result); }
  std::string operator()(const DnssecFinding& dnssec) const {
    return dnssecLine(dnssec.result, dnssec.stubValidates);
  }
  std::string operator()(const TransportFinding& finding) const {
    return transportLine({finding, std::nullopt}).value_or("");
  }
  std::string operator()(const TrafficFinding& finding) const { return trafficLine(finding); }
};

const char* summaryOf(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::interception:
      return "Something on the network answers DNS";
    case NoticeKind::validationLost:
      return "Your DNS answers are no longer validated";
    case NoticeKind::encryptionLost:
      return "Your DNS no longer travels encrypted";
    case NoticeKind::dnsBypass:
      return dnsBypassSummary;
    case NoticeKind::ipv6Bypass:
      return ipv6BypassSummary;
    case NoticeKind::clientSubnet:
    case NoticeKind::networkChange:
      break;
  }
  return "Your resolver forwards your subnet";
}

// The most serious kind among `turned`.
NoticeKind gravest(const std::vector<TurnedCheck>& turned) {
  for (const NoticeKind kind : checkNoticeKinds) {
    if (std::any_of(turned.begin(), turned.end(),
                    [kind](const TurnedCheck& turn) { return turn.kind == kind; }))
      return kind;
  }
  return NoticeKind::clientSubnet;
}

}  // namespace

std::string operatorText(const std::vector<AsOperator>& networks) {
  std::string text;
  for (const auto& network : networks) {
    if (!text.empty()) text += "; ";
    text += "AS" + std::to_string(network.asn) + " " + network.name;
  }
  return text;
}

std::string directLine(const DirectResult& result) {
  std::string line =
      "Direct to " + result.server + " (" + std::string(result.service->name) + "): ";
  switch (result.verdict) {
    case Verdict::own:
      return line + "answered by " + answeredBy(result.evidence);
    case Verdict::intercepted:
      return line + "answered by " + answeredBy(result.evidence) + interceptedMark;
    case Verdict::noAnswer:
      return line + "no answer";
    case Verdict::unknown:
      break;
  }
  return line + "answered, operator unknown";
}

std::string configuredLine(const ConfiguredResult& result) {
  std::string names;
  for (const PublicService* service : result.services)
    names += (names.empty() ? "" : " and ") + std::string(service->name);
  return "Configured " + names + ": answered by " + operatorText(result.answering) +
         (result.intercepted ? interceptedMark : "");
}

std::string subnetLine(const SubnetResult& result) {
  if (!result.parsed) {
    const std::string why =
        kit::printableText(failureText(result.answer).value_or("no usable answer"));
    return "Client subnet: unknown (" + why + ")";
  }
  if (!result.parsed->subnet) return "Client subnet: not sent";
  if (!subnetExposed(result))
    return "Client subnet: " + *result.parsed->subnet +
           ", which Cloudflare sends only to this test name, by design";
  return "Client subnet sent to authoritative servers: " + *result.parsed->subnet;
}

std::string transportText(const TransportFinding& finding) {
  return std::visit(TransportWords{}, finding.source);
}

std::optional<std::string> transportLine(const SystemDnsFacts& facts) {
  std::string text = transportText(facts.transport);
  if (text.empty()) return std::nullopt;
  return "Transport: " + text;
}

std::string dnssecLine(const PathReport& report, const DnssecResult& dnssec) {
  return dnssecLine(dnssec, report.system ? report.system->stubValidates : std::nullopt);
}

std::vector<std::string> checkLines(const PathReport& report) {
  std::vector<std::string> lines;
  if (report.configured) lines.push_back(configuredLine(*report.configured));
  for (const auto& direct : report.direct) lines.push_back(directLine(direct));
  if (report.subnet) lines.push_back(subnetLine(*report.subnet));
  if (report.dnssec) lines.push_back(dnssecLine(report, *report.dnssec));
  if (report.system) {
    if (auto line = transportLine(*report.system)) lines.push_back(std::move(*line));
  }
  for (auto& line : trafficLines(report.trafficFindings)) lines.push_back(std::move(line));
  return lines;
}

std::string dnssecLine(const DnssecResult& result, std::optional<bool> stubValidates) {
  switch (result.verdict) {
    case DnssecVerdict::validated: {
      std::string line = "DNSSEC: validated";
      if (stubValidates)
        line += *stubValidates ? " by systemd-resolved" : " by the upstream resolver";
      // What programs that read the flag (for keys published in DNS) can rely on.
      if (!result.answers[dnssecControlIndex()].authenticated)
        line += "; answers arrive without the AD flag";
      return line;
    }
    case DnssecVerdict::notValidated:
      return "DNSSEC: not validated \u2014 a forged signature was accepted for " +
             listedNames(dnssecNamesWhere(result.answers, DnssecRole::broken, dnssecResolved));
    case DnssecVerdict::cantTell:
      break;
  }
  if (result.answers.size() != dnssecTestNames.size()) return "DNSSEC: can't tell";
  return "DNSSEC: can't tell (" + cantTellReason(result.answers) + ")";
}

std::string turnedLine(const TurnedCheck& turned) {
  return std::visit(CheckLineWords{}, turned.facts);
}

Notice checksNotice(const std::vector<TurnedCheck>& turned) {
  Notice notice;
  notice.summary = summaryOf(gravest(turned));
  for (std::size_t i = 0; i < turned.size() && i < noticeLineLimit; ++i)
    notice.body += (i == 0 ? "" : "\n") + turnedLine(turned[i]);
  if (turned.size() > noticeLineLimit)
    notice.body += "\nand " + std::to_string(turned.size() - noticeLineLimit) + " more";
  return notice;
}

}  // namespace dnslens
