#pragma once

#include <string>
#include <vector>

#include "app/check_words.h"
#include "checks/vpn_bypass.h"

// The words of the traffic check: whether DNS leaves through the network the machine's own
// traffic leaves through, and whether it bypasses a VPN.
namespace dnslens {

inline constexpr const char* dnsBypassSummary = "DNS bypasses your VPN";
inline constexpr const char* ipv6BypassSummary = "IPv6 bypasses your VPN";

// "Traffic and DNS: same network — both leave through AS64500 EXAMPLE-NET, US (192.0.2.7)",
// "VPN: DNS bypasses your VPN — …", with what it means and what to do when it does.
CheckWords trafficWords(const TrafficFinding& finding);
// One line per finding.
std::vector<std::string> trafficLines(const std::vector<TrafficFinding>& findings);

}  // namespace dnslens
