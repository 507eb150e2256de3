#include "app/bypass_text.h"

#include "app/check_text.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

constexpr const char* sameNetworkWords = "Traffic and DNS leave through the same network";
constexpr const char* otherNetworkWords = "DNS is answered by another network than your traffic";

std::string egressText(const PublicEgress& egress) {
  return operatorText(egress.networks) + " (" + kit::printableText(egress.address) + ")";
}

const char* familyName(IpFamily family) {
  return family == IpFamily::v4 ? "IPv4" : "IPv6";
}

// "your traffic", or the family's when the round knows both.
std::string trafficOf(const TrafficFinding& finding) {
  return finding.bothFamilies ? "your " + std::string(familyName(finding.family)) + " traffic"
                              : "your traffic";
}

std::string vpnMark(const TrafficFinding& finding) {
  return finding.tunnel ? "VPN: " : "";
}

std::string sameNetworkLine(const TrafficFinding& finding) {
  std::string line = vpnMark(finding) + sameNetworkWords;
  if (finding.bothFamilies) line += " over " + std::string(familyName(finding.family));
  return line + " \u2014 " + egressText(finding.traffic);
}

std::string otherNetworkLine(const TrafficFinding& finding) {
  std::string line = vpnMark(finding) + otherNetworkWords + " \u2014 " + trafficOf(finding) +
                     " leaves through " + egressText(finding.traffic) + ", DNS through " +
                     operatorText(finding.resolvers);
  if (!finding.tunnel) return line;
  if (finding.provider.empty())
    return line + "; whether that is your provider shows after a round without the VPN";
  return line + ", not through your provider " + operatorText(finding.provider);
}

std::string dnsBypassLine(const TrafficFinding& finding) {
  return std::string("VPN: ") + dnsBypassSummary + " \u2014 " + trafficOf(finding) +
         " leaves through " + egressText(finding.traffic) + ", but your provider " +
         operatorText(finding.provider) +
         " answers your DNS. Sites you visit can be seen by your provider; let the VPN handle "
         "DNS, or block DNS outside it.";
}

std::string ipv6BypassLine(const TrafficFinding& finding) {
  const std::string tunnelled = finding.tunnelled ? egressText(*finding.tunnelled) : "the VPN";
  return std::string("VPN: ") + ipv6BypassSummary + " \u2014 your IPv4 traffic leaves through " +
         tunnelled + ", but your IPv6 traffic leaves through your provider " +
         egressText(finding.traffic) +
         ". Sites you reach over IPv6 see your own address; let the VPN carry IPv6, or turn "
         "IPv6 off while it runs.";
}

}  // namespace

std::string trafficLine(const TrafficFinding& finding) {
  switch (finding.verdict) {
    case TrafficVerdict::sameNetwork:
      return sameNetworkLine(finding);
    case TrafficVerdict::otherNetwork:
      break;
    case TrafficVerdict::dnsBypassesVpn:
      return dnsBypassLine(finding);
    case TrafficVerdict::ipv6BypassesVpn:
      return ipv6BypassLine(finding);
  }
  return otherNetworkLine(finding);
}

std::vector<std::string> trafficLines(const std::vector<TrafficFinding>& findings) {
  std::vector<std::string> lines;
  for (const auto& finding : findings) lines.push_back(trafficLine(finding));
  return lines;
}

}  // namespace dnslens
