#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/round.h"
#include "operators/origin.h"

// The words of the checks: what the tooltips, the report's "Checks:" section and the notices
// say of each fact and verdict.
namespace dnslens {

// "AS64500 EXAMPLE-NET, US", several joined by "; ".
std::string operatorText(const std::vector<AsOperator>& networks);

// "Direct to 8.8.8.8 (Google Public DNS): answered by AS15169 GOOGLE, US", with
// " — intercepted", or ": no answer".
std::string directLine(const DirectResult& result);
std::string configuredLine(const ConfiguredResult& result);
// "Client subnet sent to authoritative servers: 203.0.113.0/24", "Client subnet: not sent", ...
std::string subnetLine(const SubnetResult& result);
// "Transport: plain text"; none when the system told nothing of it.
std::optional<std::string> transportLine(const SystemDnsFacts& facts);
// "DNSSEC: validated by the upstream resolver", "DNSSEC: not validated — a forged signature
// was accepted for dnssec-failed.org" or "DNSSEC: can't tell (...)". `stubValidates`: whether a
// local stub validates itself; none when unknown or when there is no such stub.
std::string dnssecLine(const DnssecResult& result, std::optional<bool> stubValidates);
// The DNSSEC line, with where validation happens as far as the system told.
std::string dnssecLine(const PathReport& report, const DnssecResult& dnssec);
// One line per check of a round, in the report's order.
std::vector<std::string> checkLines(const PathReport& report);

}  // namespace dnslens
