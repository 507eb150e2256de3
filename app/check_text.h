#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/notice_gate.h"
#include "checks/round.h"
#include "operators/origin.h"

// The words of the checks: what the tooltips, the report's "Checks:" section and the notices
// say of each fact and verdict.
namespace dnslens {

// "AS64500 EXAMPLE-NET, US", several joined by "; ".
std::string operatorText(const std::vector<AsOperator>& networks);

// Each line says what it is about and its verdict, then the evidence, and for a bad result
// what that means and what to do:
// "8.8.8.8 (Google Public DNS): intercepted — answered by AS64500 EXAMPLE-NET, US instead of
// Google Public DNS. Something on your network ...", "8.8.8.8 (Google Public DNS): not
// intercepted — answered by Google Public DNS itself (AS15169 GOOGLE, US)".
// `unconfirmed`: an interception one round found, which the next round confirms or not.
std::string directLine(const DirectResult& result, bool unconfirmed = false);
// "Configured Google Public DNS: not intercepted — answered by AS15169 GOOGLE, US".
std::string configuredLine(const ConfiguredResult& result, bool unconfirmed = false);
// "Client subnet: sent — your resolver hands 203.0.113.0/24 ...", "Client subnet: not sent".
std::string subnetLine(const SubnetResult& result);
// What follows "Transport: ", such as "encrypted — DNS over TLS is strict (...), and this
// answer travelled encrypted"; empty when nothing could be learned.
std::string transportText(const TransportFinding& finding);
// "Transport: plain text — ..."; none when the system told nothing of it.
std::optional<std::string> transportLine(const SystemDnsFacts& facts);
// "DNSSEC: validated by the upstream resolver — ...", "DNSSEC: not validated — a forged
// signature was accepted for dnssec-failed.org. ..." or "DNSSEC: can't tell whether forged
// answers are refused (...)". `stubValidates`: whether a local stub validates itself; none when
// unknown or when there is no such stub.
std::string dnssecLine(const DnssecResult& result, std::optional<bool> stubValidates);
// The DNSSEC line, with where validation happens as far as the system told.
std::string dnssecLine(const PathReport& report, const DnssecResult& dnssec);

// The DNSSEC check with what the system told of a validating stub.
struct DnssecFinding {
  DnssecResult result;
  std::optional<bool> stubValidates;
};

// The facts of one check, as much as its line needs.
using CheckFacts = std::variant<ConfiguredResult, DirectResult, SubnetResult, DnssecFinding,
                                TransportFinding, NonexistentResult, TrafficFinding>;

// Which check a turn is of: its kind, and the server of a direct probe.
enum class Check { configured, direct, subnet, dnssec, transport, nonexistent, traffic };
struct CheckId {
  Check check = Check::configured;
  std::string server;  // of a direct probe, the family of traffic; empty for the others
  auto operator<=>(const CheckId&) const = default;
};

// One line per configured resolver that designates encrypted ones: "8.8.8.8: offers encrypted
// DNS, not used — DNS over TLS and HTTPS (dns.google); this computer asks it in plain text. To
// encrypt ...", "...: offers encrypted DNS, in use — ...", or "192.168.1.1: no encrypted DNS of
// its own — it passes the question on, and dns.google answers for it". `system`: what the
// system told of its transport, if anything.
std::vector<std::string> designationLines(const std::vector<DesignatedResolver>& designated,
                                          const std::optional<SystemDnsFacts>& system);
// One line per check of a round, in the report's order; those of `unconfirmed` say that one
// round is all that found them.
std::vector<std::string> checkLines(const PathReport& report,
                                    const std::vector<CheckId>& unconfirmed = {});

// A check that turned bad: the notice that tells it and the facts its line is made of; or,
// `cleared`, one that had turned bad and has turned good since.
struct TurnedCheck {
  NoticeKind kind;
  CheckFacts facts;
  CheckId id{};
  bool cleared = false;
};

// The kinds of notice the checks give, the most serious first.
inline constexpr std::array<NoticeKind, 7> checkNoticeKinds = {
    NoticeKind::interception,   NoticeKind::dnsBypass,     NoticeKind::ipv6Bypass,
    NoticeKind::validationLost, NoticeKind::nameRewriting, NoticeKind::encryptionLost,
    NoticeKind::clientSubnet};

// The check's line, as the tooltip shows it.
std::string turnedLine(const TurnedCheck& turned);

// The notice for checks that turned bad: its body names at most a few of them, each line
// without its sentences, then what to do about the gravest.
Notice checksNotice(const std::vector<TurnedCheck>& turned);

}  // namespace dnslens
