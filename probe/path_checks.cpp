#include "probe/path_checks.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>

#include "kit/core/mutex.h"
#include "probe/nameservers.h"
#include "probe/probe.h"

namespace dnslens {
namespace {

std::string joinedStrings(const std::vector<std::string>& strings) {
  std::string text;
  for (const auto& part : strings) text += part;
  return text;
}

bool anyRecord(const DnsAnswer& answer, const auto& accepted) {
  return std::any_of(answer.records.begin(), answer.records.end(),
                     [&](const auto& strings) { return accepted(joinedStrings(strings)); });
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

bool isSiteCode(std::string_view text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char ch) {
           return std::isalpha(static_cast<unsigned char>(ch)) != 0;
         });
}

bool isQuad9Host(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return endsWith(text, ".on.quad9.net") || endsWith(text, ".rrdns.pch.net");
}

bool hasAsn(const std::vector<AsOperator>& networks, std::uint32_t asn) {
  return std::any_of(networks.begin(), networks.end(),
                     [asn](const AsOperator& n) { return n.asn == asn; });
}

// Who answered, as far as is known: its networks, else the address it left from.
std::string answeredBy(const DirectEvidence& evidence) {
  if (evidence.networks && !evidence.networks->empty()) return operatorText(*evidence.networks);
  if (!evidence.egress.addresses.empty()) return printableText(evidence.egress.addresses.front());
  return "a server that does not name itself";
}

constexpr const char* interceptedMark = " \u2014 intercepted";

// "<address>/<length>" of an "<address>/<source>/<scope>" value; none when malformed.
std::optional<std::string> forwardedSubnet(std::string_view value) {
  const std::size_t first = value.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find('/', first + 1);
  if (second == std::string_view::npos || value.find('/', second + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string_view address = value.substr(0, first);
  const std::string_view source = value.substr(first + 1, second - first - 1);
  unsigned length = 0;
  const auto [end, ec] = std::from_chars(source.data(), source.data() + source.size(), length);
  if (!isIpAddress(address) || ec != std::errc{} || end != source.data() + source.size() ||
      length > 128)
    return std::nullopt;
  return std::string(address) + "/" + std::to_string(length);
}

std::optional<std::vector<AsOperator>> networksOfAll(const std::vector<std::string>& addresses,
                                                     const PathCheckSources& sources) {
  if (addresses.empty()) return std::nullopt;
  std::vector<AsOperator> networks;
  for (const auto& address : addresses) {
    auto found = sources.networksOf(address);
    if (!found) return std::nullopt;
    networks.insert(networks.end(), found->begin(), found->end());
  }
  return distinctByAsn(std::move(networks));
}

// The distinct services of the configured entries, when every one is a service with an AS of
// its own.
std::optional<std::vector<const PublicService*>> configuredServices(
    const std::vector<std::string>& configured) {
  if (configured.empty()) return std::nullopt;
  std::vector<const PublicService*> services;
  for (const auto& entry : configured) {
    const PublicService* service = serviceOf(entry);
    if (service == nullptr || service->asn == 0) return std::nullopt;
    if (std::find(services.begin(), services.end(), service) == services.end())
      services.push_back(service);
  }
  return services;
}

DirectResult probeDirectly(const std::string& server, const PathCheckSources& sources) {
  DirectResult result{server, serviceOf(server), {}, Verdict::unknown};
  const auto answers =
      sources.direct(server, {{probeName, DnsType::a}, identityQuestion(result.service->identity)});
  result.evidence.egress = answers.at(0);
  result.evidence.identity = answers.at(1);
  result.evidence.networks = networksOfAll(result.evidence.egress.addresses, sources);
  result.verdict = directVerdict(*result.service, result.evidence);
  return result;
}

// The client asking `server` alone; one per server for the run, never destroyed, as the
// system's client is not. Servers come from the service table, so there are few.
struct DirectClients {
  kit::Mutex mu;
  std::map<std::string, std::unique_ptr<DnsClient>> byServer GUARDED_BY(mu);
};

DnsClient& directClient(const std::string& server) {
  static auto& clients = *new DirectClients;
  kit::MutexLock lock(clients.mu);
  auto& client = clients.byServer[server];
  if (!client) client = std::make_unique<DnsClient>(DnsClientOptions{server});
  return *client;
}

// Rounds see the same egress addresses again and again: each is asked for once while it stays
// among the cache's most recent, and again only after a failure.
std::optional<std::vector<AsOperator>> knownOrLookedUp(const std::string& address) {
  static auto& cache = *new OperatorCache;
  const auto entry = cache.find(address);
  if (entry && entry->state == OperatorCache::State::known) return entry->networks;
  auto networks = lookupOperator(address);
  cache.record(address, networks);
  return networks;
}

// Each try of the checks' questions through the system's resolvers waits this long, twice.
constexpr std::chrono::seconds systemTryTimeout{3};

// The system's configured resolvers, given time enough for a validating resolver to give up
// on a broken chain of signatures.
DnsClient& patientSystemClient() {
  static DnsClient* const client = new DnsClient({"", systemTryTimeout, 2});
  return *client;
}

SubnetResult checkSubnet(DnsAnswer answer, const PathCheckSources& sources) {
  SubnetResult result{std::move(answer), std::nullopt, std::nullopt};
  result.parsed = parseClientSubnet(result.answer);
  if (result.parsed && !result.parsed->resolver.empty())
    result.resolverNetworks = sources.networksOf(result.parsed->resolver);
  return result;
}

}  // namespace

const PublicService* serviceOf(std::string_view configuredEntry) {
  const std::string_view address = configuredAddress(configuredEntry);
  for (const auto& service : publicServices) {
    if (std::find(service.addresses.begin(), service.addresses.end(), address) !=
        service.addresses.end())
      return &service;
  }
  return nullptr;
}

DnsQuestion identityQuestion(Identity identity) {
  switch (identity) {
    case Identity::google:
      return {"o-o.myaddr.l.google.com", DnsType::txt};
    case Identity::cloudflare:
      return {"id.server", DnsType::txt, DnsClass::chaos};
    case Identity::quad9:
      return {"id.server.on.quad9.net", DnsType::txt};
    case Identity::opendns:
      return {"debug.opendns.com", DnsType::txt};
  }
  return {};
}

bool identityMatches(Identity identity, const DnsAnswer& answer) {
  switch (identity) {
    case Identity::google:
      return anyRecord(answer, [](const std::string& text) { return isIpAddress(text); });
    case Identity::cloudflare:
      return anyRecord(answer, [](const std::string& text) { return isSiteCode(text); });
    case Identity::quad9:
      return anyRecord(answer, [](const std::string& text) { return isQuad9Host(text); });
    case Identity::opendns:
      return anyRecord(answer, [](const std::string& text) { return text.starts_with("server "); });
  }
  return false;
}

Verdict directVerdict(const PublicService& service, const DirectEvidence& evidence) {
  const bool ordinaryAnswered = !evidence.egress.addresses.empty();
  if (!ordinaryAnswered && !evidence.identity.definite) return Verdict::noAnswer;
  const bool identityOwn = identityMatches(service.identity, evidence.identity);
  // A server that answers the probe name but says its identity is missing or another's.
  if (ordinaryAnswered && evidence.identity.definite && !identityOwn) return Verdict::intercepted;
  if (service.asn == 0) return identityOwn ? Verdict::own : Verdict::unknown;
  if (!evidence.networks) return Verdict::unknown;
  return hasAsn(*evidence.networks, service.asn) ? Verdict::own : Verdict::intercepted;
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

std::optional<ConfiguredResult> configuredCheck(
    const std::vector<std::string>& configured,
    const std::optional<std::vector<AsOperator>>& answering) {
  auto services = configuredServices(configured);
  if (!services || !answering || answering->empty()) return std::nullopt;
  const bool ownAnswered =
      std::any_of(services->begin(), services->end(),
                  [&](const PublicService* s) { return hasAsn(*answering, s->asn); });
  return ConfiguredResult{std::move(*services), *answering, !ownAnswered};
}

std::string configuredLine(const ConfiguredResult& result) {
  std::string names;
  for (const PublicService* service : result.services)
    names += (names.empty() ? "" : " and ") + std::string(service->name);
  return "Configured " + names + ": answered by " + operatorText(result.answering) +
         (result.intercepted ? interceptedMark : "");
}

std::optional<ClientSubnet> parseClientSubnet(const DnsAnswer& answer) {
  std::optional<ClientSubnet> out;
  for (const auto& strings : answer.records) {
    if (strings.size() != 2) continue;
    const std::string& key = strings[0];
    const std::string value = printableText(strings[1]);
    if (key == "ns" && isIpAddress(value)) {
      if (!out) out.emplace();
      out->resolver = value;
    } else if (key == "ecs") {
      if (!out) out.emplace();
      if (auto subnet = forwardedSubnet(value)) out->subnet = std::move(subnet);
    } else if (key == "ip") {
      if (!out) out.emplace();
    }
  }
  return out;
}

bool subnetExposed(const SubnetResult& result) {
  if (!result.parsed || !result.parsed->subnet) return false;
  return !(result.resolverNetworks && hasAsn(*result.resolverNetworks, cloudflareAsn));
}

std::string subnetLine(const SubnetResult& result) {
  if (!result.parsed) {
    const std::string why = printableText(result.answer.err.value_or("no usable answer"));
    return "Client subnet: unknown (" + why + ")";
  }
  if (!result.parsed->subnet) return "Client subnet: not sent";
  if (!subnetExposed(result))
    return "Client subnet: " + *result.parsed->subnet +
           ", which Cloudflare sends only to this test name, by design";
  return "Client subnet sent to authoritative servers: " + *result.parsed->subnet;
}

std::optional<std::string> transportLine(const SystemDnsFacts& facts) {
  if (facts.transport.text.empty()) return std::nullopt;
  return "Transport: " + printableText(facts.transport.text);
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
  return lines;
}

std::vector<std::string> directServers(const std::vector<std::string>& configured, bool ipv6) {
  std::vector<std::string> servers(directV4.begin(), directV4.end());
  if (ipv6) servers.insert(servers.end(), directV6.begin(), directV6.end());
  for (const auto& entry : configured) {
    const PublicService* service = serviceOf(entry);
    if (service == nullptr) continue;
    const std::string address(configuredAddress(entry));
    if (std::find(servers.begin(), servers.end(), address) == servers.end())
      servers.push_back(address);
  }
  return servers;
}

bool anyGlobalIpv6(const std::vector<Ipv6Bytes>& addresses) {
  return std::any_of(addresses.begin(), addresses.end(),
                     [](const Ipv6Bytes& bytes) { return (bytes[0] & 0xE0) == 0x20; });
}

PathReport runPathChecks(const PathCheckInput& input, const PathCheckSources& given) {
  PathCheckSources sources = given;
  if (!input.operatorLookups)
    sources.networksOf = [](const std::string&) -> std::optional<std::vector<AsOperator>> {
      return std::nullopt;
    };
  PathReport report;
  // The probe's egress is looked up only when the configured check can use it.
  if (configuredServices(input.configured))
    report.configured = configuredCheck(input.configured, networksOfAll(input.egress, sources));
  if (!input.ownQueries) return report;
  for (const auto& server : directServers(input.configured, sources.hasGlobalIpv6()))
    report.direct.push_back(probeDirectly(server, sources));
  report.system = sources.systemFacts(std::string(probeName), input.configured);
  // The subnet name and the DNSSEC test names go out together.
  std::vector<DnsQuestion> questions = {{subnetProbeName, DnsType::txt}};
  for (auto& question : dnssecQuestions()) questions.push_back(std::move(question));
  std::vector<DnsAnswer> answers = sources.system(questions);
  answers.resize(questions.size());
  report.subnet = checkSubnet(std::move(answers.front()), sources);
  report.dnssec = dnssecCheck(
      {std::make_move_iterator(answers.begin() + 1), std::make_move_iterator(answers.end())});
  return report;
}

PathReport runPathChecks(const PathCheckInput& input) {
  static const PathCheckSources sources = {
      [](const std::string& server, const std::vector<DnsQuestion>& questions) {
        return directClient(server).ask(questions);
      },
      [](const std::vector<DnsQuestion>& questions) {
        return patientSystemClient().ask(questions);
      },
      [](const std::string& name, const std::vector<std::string>& configured) {
        return observeSystemDns(name, configured);
      },
      [](const std::string& address) { return knownOrLookedUp(address); },
      [] { return anyGlobalIpv6(interfaceIpv6Addresses()); },
  };
  return runPathChecks(input, sources);
}

}  // namespace dnslens
