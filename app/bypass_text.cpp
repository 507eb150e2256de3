/*
 * Turns one traffic finding into the words shown for it. The verdict picks one of four builders,
 * which fill subject, verdict and evidence, and for the two bypass verdicts also what it means and
 * what to do. The builders share small helpers for the subject, the address family and the exit
 * network, so the lines stay alike. Nothing is kept between calls; the lines are made by passing
 * the words through lineOf.
 */
#include "app/bypass_text.h"

#include "app/check_text.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

std::string egressText(const PublicEgress& egress) {
  return operatorText(egress.networks) + " (" + kit::printableText(egress.address) + ")";
}

const char* familyName(IpFamily family) {
  return family == IpFamily::v4 ? "IPv4" : "IPv6";
}

// "VPN" while a tunnel holds the default route, and the family when the round knows both.
std::string subjectOf(const TrafficFinding& finding) {
  std::string subject = finding.tunnel ? "VPN" : "Traffic and DNS";
  if (finding.bothFamilies) subject += " over " + std::string(familyName(finding.family));
  return subject;
}

// "your traffic", or the family's when the round knows both.
std::string trafficOf(const TrafficFinding& finding) {
  return finding.bothFamilies ? "your " + std::string(familyName(finding.family)) + " traffic"
                              : "your traffic";
}

CheckWords sameNetworkWords(const TrafficFinding& finding) {
  return {subjectOf(finding), "same network",
          "your traffic and your DNS leave through " + egressText(finding.traffic)};
}

CheckWords otherNetworkWords(const TrafficFinding& finding) {
  std::string evidence = trafficOf(finding) + " leaves through " + egressText(finding.traffic) +
                         ", while DNS is answered by " + operatorText(finding.resolvers);
  // With a tunnel, DNS from another network is unclear until the provider is known, so the
  // evidence either says what would settle it or rules the provider out. Without a tunnel neither
  // clause is added.
  if (finding.tunnel && finding.provider.empty())
    evidence += "; whether that is your provider shows after a round without the VPN";
  else if (finding.tunnel)
    evidence += ", not by your provider " + operatorText(finding.provider);
  return {subjectOf(finding), "DNS is answered by another network than your traffic",
          std::move(evidence)};
}

CheckWords dnsBypassWords(const TrafficFinding& finding) {
  return {subjectOf(finding), dnsBypassSummary,
          trafficOf(finding) + " leaves through " + egressText(finding.traffic) +
              ", but your provider " + operatorText(finding.provider) + " answers your DNS",
          "Sites you visit can be seen by your provider.",
          "Let the VPN handle DNS, or block DNS outside it."};
}

// Here finding.traffic is the IPv6 exit, and finding.tunnelled, when known, the IPv4 one. The
// subject is a plain "VPN" because the evidence names both families itself.
CheckWords ipv6BypassWords(const TrafficFinding& finding) {
  const std::string tunnelled = finding.tunnelled ? egressText(*finding.tunnelled) : "the VPN";
  return {"VPN", ipv6BypassSummary,
          "your IPv4 traffic leaves through " + tunnelled +
              ", but your IPv6 traffic leaves through your provider " + egressText(finding.traffic),
          "Sites you reach over IPv6 see your own address.",
          "Let the VPN carry IPv6, or turn IPv6 off while it runs."};
}

}  // namespace

CheckWords trafficWords(const TrafficFinding& finding) {
  switch (finding.verdict) {
    case TrafficVerdict::sameNetwork:
      return sameNetworkWords(finding);
    case TrafficVerdict::otherNetwork:
      break;
    case TrafficVerdict::dnsBypassesVpn:
      return dnsBypassWords(finding);
    case TrafficVerdict::ipv6BypassesVpn:
      return ipv6BypassWords(finding);
  }
  // Reached by otherNetwork, and by a value outside the enum, so the function returns words on
  // each path.
  return otherNetworkWords(finding);
}

std::vector<std::string> trafficLines(const std::vector<TrafficFinding>& findings) {
  std::vector<std::string> lines;
  for (const auto& finding : findings) lines.push_back(lineOf(trafficWords(finding)));
  return lines;
}

}  // namespace dnslens
