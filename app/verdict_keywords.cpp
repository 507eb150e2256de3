/*
 * Turns a round's PathReport into verdicts for scripts, and those into one exit status.
 * checkVerdicts walks the report's parts in a fixed order, and a function for each kind of part
 * builds its CheckVerdict: the check's name, a keyword, a Meaning, the text line and the evidence
 * as JSON. The exit status depends on the Meaning alone, not on keywords or evidence. The switches
 * over enums have no default and return their last case's value after the switch, so a new
 * enumerator needs its own case, or it silently takes that value.
 */
#include "app/verdict_keywords.h"

#include <algorithm>
#include <utility>

#include "app/bypass_text.h"
#include "app/check_text.h"
#include "app/dns_text.h"
#include "app/nxdomain_text.h"
#include "app/service_names.h"

namespace dnslens {
namespace {

using nlohmann::json;

// An absent value becomes JSON null, so the evidence keeps the same fields whether or not there is
// something to put in them.
template <typename T>
json orNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// Keyword and Meaning are chosen together, so that what a script reads and what the exit status
// says agree. An unknown verdict is unsure, which can make the status couldNotTell.
std::pair<std::string_view, Meaning> directJudged(Verdict verdict) {
  switch (verdict) {
    case Verdict::own:
      return {"own", Meaning::fine};
    case Verdict::intercepted:
      return {"intercepted", Meaning::found};
    case Verdict::noAnswer:
      // Outbound DNS to the service is blocked: a fact of the network, not a forgery.
      return {"no_answer", Meaning::fine};
    case Verdict::unknown:
      break;
  }
  return {"unknown", Meaning::unsure};
}

// `unconfirmed` reaches the text line only. The keyword and the Meaning follow the result itself,
// so an interception that is still unconfirmed counts as found in the exit status.
CheckVerdict configuredVerdict(const ConfiguredResult& result, bool unconfirmed) {
  // Made an array from the start: without services the field is [], where a default json would be
  // null.
  json services = json::array();
  for (const PublicService* service : result.services) services.push_back(serviceName(*service));
  return {"configured_resolver",
          result.intercepted ? "intercepted" : "own",
          result.intercepted ? Meaning::found : Meaning::fine,
          configuredLine(result, unconfirmed),
          {{"services", services}, {"answering_networks", networksJson(result.answering)}}};
}

// `result.service` is dereferenced unchecked, so it must point to a service. As with the
// configured resolver, `unconfirmed` changes the wording of the line but neither keyword nor
// Meaning. The egress and identity answers each have a failure field of their own, since one can
// fail without the other.
CheckVerdict directVerdictOf(const DirectResult& result, bool unconfirmed) {
  const DirectEvidence& evidence = result.evidence;
  const auto [keyword, meaning] = directJudged(result.verdict);
  return {"direct_probe",
          keyword,
          meaning,
          directLine(result, unconfirmed),
          {{"server", result.server},
           {"service", serviceName(*result.service)},
           {"egress", evidence.egress.addresses},
           {"egress_failure", orNull(failureText(evidence.egress))},
           {"egress_networks", networksJson(evidence.networks)},
           {"identity", evidence.identity.records},
           {"identity_failure", orNull(failureText(evidence.identity))},
           {"leaves_as_system_resolver", evidence.leavesAsSystemResolver},
           {"identity_subnet", orNull(evidence.identitySubnet)}}};
}

// The order of the tests matters: the subnet can be looked at only in a parsed answer, and whether
// it is exposed is asked only once there is one. A parsed answer without a subnet gives
// "not_sent", an answer that could not be parsed "unknown".
std::string_view subnetKeyword(const SubnetResult& result) {
  if (!result.parsed) return "unknown";
  if (!result.parsed->subnet) return "not_sent";
  return subnetExposed(result) ? "sent" : "sent_to_test_name_only";
}

// The Meaning is fine whatever the keyword, even "unknown", so this check never changes the exit
// status.
CheckVerdict subnetVerdict(const SubnetResult& result) {
  // Guards both dereferences below: an unparsed answer gives null for `resolver` and `subnet`.
  const bool parsed = result.parsed.has_value();
  return {"client_subnet",
          subnetKeyword(result),
          Meaning::fine,
          subnetLine(result),
          {{"resolver", parsed ? json(result.parsed->resolver) : json(nullptr)},
           {"subnet", parsed ? orNull(result.parsed->subnet) : json(nullptr)},
           {"resolver_networks", networksJson(result.resolverNetworks)},
           {"failure", orNull(failureText(result.answer))}}};
}

std::string_view roleKeyword(DnssecRole role) {
  switch (role) {
    case DnssecRole::broken:
      return "signed_wrongly";
    case DnssecRole::control:
      return "signed_correctly";
    case DnssecRole::nonexistent:
      break;
  }
  return "nonexistent";
}

std::pair<std::string_view, Meaning> dnssecJudged(DnssecVerdict verdict) {
  switch (verdict) {
    case DnssecVerdict::validated:
      return {"validated", Meaning::fine};
    case DnssecVerdict::notValidated:
      return {"not_validated", Meaning::found};
    case DnssecVerdict::cantTell:
      break;
  }
  return {"cant_tell", Meaning::unsure};
}

CheckVerdict dnssecVerdict(const PathReport& report, const DnssecResult& result) {
  json answers = json::array();
  // Answers belong to the test names by position, the first answer to the first name, so both must
  // keep the same order. The loop ends with the shorter of the two, which keeps the index valid
  // for both.
  for (std::size_t i = 0; i < result.answers.size() && i < dnssecTestNames.size(); ++i) {
    const DnsAnswer& answer = result.answers[i];
    answers.push_back({{"name", dnssecTestNames[i].name},
                       {"role", roleKeyword(dnssecTestNames[i].role)},
                       {"resolved", dnssecResolved(answer)},
                       {"authenticated", answer.authenticated},
                       {"failure", orNull(failureText(answer))}});
  }
  // Whether a local stub validates itself: none when unknown or when there is none.
  json stub = nullptr;
  if (report.system && report.system->stubValidates) stub = *report.system->stubValidates;
  // The verdict alone decides the Meaning; the answers and the stub's state are evidence and do
  // not alter it.
  const auto [keyword, meaning] = dnssecJudged(result.verdict);
  return {"dnssec",
          keyword,
          meaning,
          dnssecLine(report, result),
          {{"answers", answers}, {"stub_validates", stub}}};
}

std::string_view transportKeyword(Transport transport) {
  switch (transport) {
    case Transport::plain:
      return "plain";
    case Transport::encrypted:
      return "encrypted";
    case Transport::unknown:
      break;
  }
  return "unknown";
}

std::string_view dotKeyword(DotMode mode) {
  switch (mode) {
    case DotMode::off:
      return "off";
    case DotMode::opportunistic:
      return "opportunistic";
    case DotMode::strict:
      return "strict";
    case DotMode::unknown:
      break;
  }
  return "unknown";
}

std::string_view travelKeyword(AnswerTravel travel) {
  switch (travel) {
    case AnswerTravel::encrypted:
      return "encrypted";
    case AnswerTravel::plain:
      return "plain";
    case AnswerTravel::local:
      break;
  }
  return "local";
}

// Where the system's word on the transport comes from, and what it said.
struct TransportEvidence {
  // std::visit picks the overload for the alternative the source holds; a new alternative that no
  // overload accepts does not compile. Each overload writes `source`, null here because the system
  // said nothing, and a script can tell from it which other fields to expect.
  json operator()(std::monostate) const { return {{"source", nullptr}}; }
  json operator()(SystemResolverTransport) const { return {{"source", "system_resolver"}}; }
  json operator()(LocalResolverTransport) const { return {{"source", "local_resolver"}}; }
  // `dns_over_tls` is the configured mode, `answer_travelled` how the answer really came, null
  // when that is not known. The two can differ: an opportunistic mode may go with a plain answer.
  json operator()(const ResolvedTransport& resolved) const {
    return {{"source", "systemd_resolved"},
            {"dns_over_tls", dotKeyword(resolved.mode)},
            {"answer_travelled",
             resolved.travel ? json(travelKeyword(*resolved.travel)) : json(nullptr)}};
  }
  // Servers with encryption are listed in groups that share their template and fallback settings,
  // the plain ones in a list beside them.
  json operator()(const DohTransport& doh) const {
    json groups = json::array();
    for (const DohGroup& group : doh.encrypted) {
      groups.push_back({{"servers", group.servers},
                        {"automatic_template", group.automaticTemplate},
                        {"plain_fallback", group.plainFallback}});
    }
    return {{"source", "windows_doh"}, {"encrypted", groups}, {"plain", doh.plain}};
  }
};

// Plain transport is reported but is fine, as is an unknown one, so neither makes the exit status
// anything but nothingWrong.
CheckVerdict transportVerdict(const SystemDnsFacts& facts) {
  return {"transport", transportKeyword(facts.transport.transport), Meaning::fine,
          transportLine(facts), std::visit(TransportEvidence{}, facts.transport.source)};
}

// Both kinds of rewriting count as found; the keyword keeps apart the one that happens in the
// path.
std::pair<std::string_view, Meaning> nonexistentJudged(NonexistentVerdict verdict) {
  switch (verdict) {
    case NonexistentVerdict::honest:
      return {"honest", Meaning::fine};
    case NonexistentVerdict::rewritten:
      return {"rewritten", Meaning::found};
    case NonexistentVerdict::inPath:
      return {"rewritten_in_path", Meaning::found};
    case NonexistentVerdict::everyName:
      // A login page answers until one signs in: nothing can be told before.
      return {"answers_every_name", Meaning::unsure};
    case NonexistentVerdict::unknown:
      break;
  }
  return {"unknown", Meaning::unsure};
}

// `names` holds the three names asked for, in the order com, net, direct. The other fields are
// null when the result has no such value, so a script need not test whether they exist.
CheckVerdict nonexistentVerdictOf(const NonexistentResult& result) {
  const auto [keyword, meaning] = nonexistentJudged(result.verdict);
  return {"nonexistent_names",
          keyword,
          meaning,
          nonexistentLine(result),
          {{"names", {result.names.com, result.names.net, result.names.direct}},
           {"address", orNull(result.address)},
           {"server", orNull(result.server)},
           {"reverse_name", orNull(result.reverseName)}}};
}

std::string_view protocolKeyword(EncryptedDns protocol) {
  switch (protocol) {
    case EncryptedDns::tls:
      return "tls";
    case EncryptedDns::https:
      return "https";
    case EncryptedDns::quic:
      break;
  }
  return "quic";
}

// A resolver that names encrypted ways to itself, or passes the question on to one that does.
CheckVerdict designatedVerdict(const DesignatedResolver& resolver, std::string line) {
  json designations = json::array();
  for (const Designation& designation : resolver.designations) {
    // A fresh array for each designation, so that protocols do not carry over from one to the
    // next.
    json protocols = json::array();
    for (const EncryptedDns protocol : designation.protocols)
      protocols.push_back(protocolKeyword(protocol));
    designations.push_back({{"target", designation.target},
                            {"protocols", protocols},
                            {"port", orNull(designation.port)},
                            {"doh_path", designation.dohPath}});
  }
  return {"designated_resolver",
          resolver.passedOn ? "passed_on" : "offers_encrypted_dns",
          Meaning::fine,
          std::move(line),
          {{"server", resolver.server}, {"designations", designations}}};
}

// Traffic that leaves by another network than DNS does is fine in itself; only the two cases of
// bypassing a VPN count as found.
std::pair<std::string_view, Meaning> trafficJudged(TrafficVerdict verdict) {
  switch (verdict) {
    case TrafficVerdict::sameNetwork:
      return {"same_network", Meaning::fine};
    case TrafficVerdict::otherNetwork:
      return {"other_network", Meaning::fine};
    case TrafficVerdict::dnsBypassesVpn:
      return {"dns_bypasses_vpn", Meaning::found};
    case TrafficVerdict::ipv6BypassesVpn:
      break;
  }
  return {"ipv6_bypasses_vpn", Meaning::found};
}

json egressJson(const PublicEgress& egress) {
  return {{"address", egress.address}, {"networks", networksJson(egress.networks)}};
}

// Where one family's traffic leaves, against the networks that answer DNS.
CheckVerdict trafficVerdict(const TrafficFinding& finding) {
  // An empty `provider` is written as null, not as the [] networksJson would give; `tunnelled` is
  // null when the finding has none.
  const auto [keyword, meaning] = trafficJudged(finding.verdict);
  return {"traffic",
          keyword,
          meaning,
          lineOf(trafficWords(finding)),
          {{"family", finding.family == IpFamily::v4 ? "ipv4" : "ipv6"},
           {"tunnel", finding.tunnel},
           {"traffic", egressJson(finding.traffic)},
           {"resolvers", networksJson(finding.resolvers)},
           {"provider", finding.provider.empty() ? json(nullptr) : networksJson(finding.provider)},
           {"tunnelled", finding.tunnelled ? egressJson(*finding.tunnelled) : json(nullptr)}}};
}

}  // namespace

// Keeps two cases apart: null when there is no list of networks, [] when there is one and it is
// empty.
nlohmann::json networksJson(const std::optional<std::vector<AsOperator>>& networks) {
  if (!networks) return nullptr;
  json list = json::array();
  for (const auto& network : *networks)
    list.push_back({{"asn", network.asn}, {"name", network.name}});
  return list;
}

// A part the report lacks gives no verdict at all, so it can neither show as unknown nor affect
// the exit status. `unconfirmed` is looked up for the configured resolver and the direct probes
// only.
std::vector<CheckVerdict> checkVerdicts(const PathReport& report,
                                        const std::vector<CheckId>& unconfirmed) {
  const auto isUnconfirmed = [&unconfirmed](const CheckId& id) {
    return std::find(unconfirmed.begin(), unconfirmed.end(), id) != unconfirmed.end();
  };
  std::vector<CheckVerdict> verdicts;
  if (report.configured) {
    // The configured check is one per round, so its id has an empty server; a direct probe's id
    // carries its server, which lets one probe be unconfirmed while another is not.
    verdicts.push_back(
        configuredVerdict(*report.configured, isUnconfirmed({Check::configured, ""})));
  }
  for (const auto& direct : report.direct)
    verdicts.push_back(directVerdictOf(direct, isUnconfirmed({Check::direct, direct.server})));
  if (report.subnet) verdicts.push_back(subnetVerdict(*report.subnet));
  if (report.dnssec) verdicts.push_back(dnssecVerdict(report, *report.dnssec));
  if (report.system) verdicts.push_back(transportVerdict(*report.system));
  if (report.nonexistent) verdicts.push_back(nonexistentVerdictOf(*report.nonexistent));
  // Line i must belong to resolver i: the loop relies on designationLines giving one line for each
  // designated resolver, in the same order. Each line is moved out once and not used again.
  auto lines = designationLines(report.designated, report.system);
  for (std::size_t i = 0; i < report.designated.size(); ++i)
    verdicts.push_back(designatedVerdict(report.designated[i], std::move(lines[i])));
  for (const auto& finding : report.trafficFindings) verdicts.push_back(trafficVerdict(finding));
  return verdicts;
}

// Something found outranks everything else: one found and one unsure verdict give somethingFound,
// even when the probe failed. Without a find, a failed probe or a single unsure verdict gives
// couldNotTell. With no verdicts at all the probe alone decides, so a successful one gives
// nothingWrong.
ExitStatus exitStatus(bool probeSucceeded, const std::vector<CheckVerdict>& verdicts) {
  const auto any = [&verdicts](Meaning meaning) {
    return std::any_of(verdicts.begin(), verdicts.end(),
                       [meaning](const CheckVerdict& v) { return v.meaning == meaning; });
  };
  if (any(Meaning::found)) return ExitStatus::somethingFound;
  if (!probeSucceeded || any(Meaning::unsure)) return ExitStatus::couldNotTell;
  return ExitStatus::nothingWrong;
}

std::string_view statusKeyword(ExitStatus status) {
  switch (status) {
    case ExitStatus::nothingWrong:
      return "nothing_wrong";
    case ExitStatus::somethingFound:
      return "something_found";
    case ExitStatus::couldNotTell:
      break;
  }
  return "could_not_tell";
}

}  // namespace dnslens
