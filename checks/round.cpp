/*
 * Runs one round of DNS path checks and gathers the findings into a PathReport. The public
 * resolvers are asked directly first, since the traffic facts and the direct questions about
 * nonexistent names build on those results. The system's resolvers then get one batch of
 * questions, whose answers are split by position among the subnet, DNSSEC and nonexistent-name
 * checks. Queries and lookups go through the functions in PathCheckSources, most of which
 * networkSources fills from shared DNS channels. Designation lookups and one background task run
 * beside the round and are collected near its end.
 */
#include "checks/round.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>

#include "probe/probe.h"

namespace dnslens {
namespace {

// All or nothing: an empty address list or a single failed lookup gives none, so a partial list of
// networks is never returned as if it were whole.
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

// The server must be one of the addresses in publicServices: serviceOf gives null for others, and
// its result is dereferenced at once.
DirectResult probeDirectly(const std::string& server, const PathCheckInput& input,
                           const PathCheckSources& sources) {
  DirectResult result{server, serviceOf(server), {}, Verdict::unknown};
  const PublicService& service = *result.service;
  std::vector<DnsQuestion> questions = {{probeName, DnsType::a},
                                        identityQuestion(service.identity)};
  const bool asksAddress = std::find(publicAddressServers.begin(), publicAddressServers.end(),
                                     server) != publicAddressServers.end();
  if (asksAddress) questions.push_back(publicAddressQuestion());
  auto answers = sources.direct(server, questions);
  answers.resize(questions.size());  // a source that gave fewer answers told nothing of the rest
  DirectEvidence& evidence = result.evidence;
  evidence.egress = std::move(answers[0]);
  evidence.identity = std::move(answers[1]);
  // Works on the stored egress answer, because answers[0] has already been moved from.
  evidence.networks = networksOfAll(evidence.egress.addresses, sources);
  evidence.leavesAsSystemResolver =
      leavesAsSystemResolver(service, evidence.egress, input.egress, input.configured);
  if (service.identity == Identity::google)
    evidence.identitySubnet = identitySubnet(evidence.identity);
  if (asksAddress) evidence.publicAddress = std::move(answers[2]);
  result.verdict = directVerdict(service, evidence);
  return result;
}

TrafficFacts trafficFacts(const PathCheckInput& input, const std::vector<DirectResult>& direct,
                          const PathCheckSources& sources) {
  const auto path = [&](IpFamily family) {
    return FamilyPath{familyEgress(family, direct, sources.networksOf),
                      sources.defaultRouteInTunnel(family)};
  };
  TrafficFacts facts{path(IpFamily::v4), path(IpFamily::v6), std::nullopt};
  // The probe's egress is looked up only when there is a public network to compare it with.
  if (facts.v4.egress || facts.v6.egress) facts.resolvers = networksOfAll(input.egress, sources);
  return facts;
}

SubnetResult checkSubnet(DnsAnswer answer, const PathCheckSources& sources) {
  SubnetResult result{std::move(answer), std::nullopt, std::nullopt};
  result.parsed = parseClientSubnet(result.answer);
  // An answer can parse without naming a resolver, and then there is no address to look up.
  if (result.parsed && !result.parsed->resolver.empty())
    result.resolverNetworks = sources.networksOf(result.parsed->resolver);
  return result;
}

}  // namespace

bool anyGlobalIpv6(const std::vector<Ipv6Bytes>& addresses) {
  // The mask keeps the top three bits, which must be 001, so first bytes 0x20 to 0x3F pass. For
  // example, 0x26 & 0xE0 is 0x20 and counts, while link-local 0xFE gives 0xE0 and does not.
  return std::any_of(addresses.begin(), addresses.end(),
                     [](const Ipv6Bytes& bytes) { return (bytes[0] & 0xE0) == 0x20; });
}

PathReport runPathChecks(const PathCheckInput& input, const PathCheckSources& sources) {
  PathReport report;
  // The probe's egress is looked up only when the configured check can use it.
  if (configuredServices(input.configured))
    report.configured = configuredCheck(input.configured, networksOfAll(input.egress, sources));
  // Past this point the round sends its own queries; without them the remaining fields keep their
  // none or empty defaults.
  if (!input.ownQueries) return report;
  // Beside the round's other questions, and waited for only within designationGrace of the
  // round's start: a silent server holds up no round that takes longer anyway.
  const std::vector<std::string> designating = designationServers(input.configured);
  const auto started = std::chrono::steady_clock::now();
  if (sources.designations) sources.designations->start(designating, started);
  for (const auto& server : directServers(input.configured, sources.hasGlobalIpv6()))
    report.direct.push_back(probeDirectly(server, input, sources));
  NonexistentNames names = freshNonexistentNames();
  // While the system's questions run: these servers answered a moment ago, so the round's
  // longest wait stays the system's.
  auto directNonexistent =
      std::async(std::launch::async, [name = names.direct, &direct = report.direct, &sources] {
        // The name is a copy because names is moved away below, but direct and sources are
        // references, so report.direct must not change before get(). If something throws earlier,
        // the future's destructor waits for the task while report still exists.
        return askDirectNonexistent(name, direct, sources.direct);
      });
  report.traffic = trafficFacts(input, report.direct, sources);
  report.system = sources.systemFacts(std::string(probeName), input.configured);
  // The subnet name, the DNSSEC test names and the names that do not exist go out together.
  std::vector<DnsQuestion> questions = {{subnetProbeName, DnsType::txt}};
  for (auto& question : dnssecQuestions()) questions.push_back(std::move(question));
  for (auto& question : systemNonexistentQuestions(names)) questions.push_back(std::move(question));
  std::vector<DnsAnswer> answers = sources.system(questions);
  // A short reply is filled up with default answers, which keeps front() and the iterators below
  // in range.
  answers.resize(questions.size());
  report.subnet = checkSubnet(std::move(answers.front()), sources);
  // Slot 0 is the subnet's, the next dnssecTestNames.size() slots are DNSSEC's and the rest belong
  // to the nonexistent names, in the order the questions were pushed. With three test names,
  // DNSSEC would take slots 1 to 3 and the rest start at 4. Moving elements out does not resize
  // the vector, so dnssecEnd stays valid.
  const auto dnssecEnd = answers.begin() + 1 + dnssecTestNames.size();
  report.dnssec = dnssecCheck(
      {std::make_move_iterator(answers.begin() + 1), std::make_move_iterator(dnssecEnd)});
  report.answersEveryName = answeringEveryName(input.egress, report.dnssec->answers);
  // One nonexistent name was already asked in the DNSSEC set, so its stored answer is reused and
  // dnssecCheck has to come first. The get() call waits for the background task and rethrows any
  // exception from it.
  report.nonexistent = nonexistentCheck(
      std::move(names),
      {{std::make_move_iterator(dnssecEnd), std::make_move_iterator(answers.end())},
       report.dnssec->answers[dnssecIndexOf(DnssecRole::nonexistent)],
       directNonexistent.get()},
      sources.system);
  if (sources.designations)
    report.designated = sources.designations->known(designating, started + designationGrace);
  return report;
}

// The lambdas keep a reference to channels, which must outlive the returned sources. The values
// follow the field order of PathCheckSources; the nullptr is networksOf, which must be set before
// a round calls it.
PathCheckSources networkSources(DnsChannels& channels) {
  return {
      [&channels](const std::string& server, const std::vector<DnsQuestion>& questions) {
        return channels.direct(server).ask(questions);
      },
      [&channels](const std::vector<DnsQuestion>& questions) {
        return channels.patientSystem().ask(questions);
      },
      [](const std::string& name, const std::vector<ConfiguredResolver>& configured) {
        return observeSystemDns(name, configured);
      },
      nullptr,
      [] { return anyGlobalIpv6(interfaceIpv6Addresses()); },
      defaultRouteInTunnel,
      std::make_shared<DesignationMemory>([&channels](const std::string& server) {
        return channels.direct(server).ask({designationQuestion()}).front();
      }),
  };
}

}  // namespace dnslens
