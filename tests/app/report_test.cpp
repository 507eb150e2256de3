/*
 * Checks how finished check results are put into words, an exit status and JSON, and how the
 * options and preferences that steer a report are read. Small builders fill result structs by
 * hand, with the verdict given by the caller, and the tests pass them through checkVerdicts and on
 * to exitStatus and reportJson. The last test drives runOneRound with lambdas in place of the
 * probe, the operator lookup and the path checks, so its input is fixed in the test itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/check_text.h"
#include "app/one_round.h"
#include "app/report_json.h"
#include "app/report_options.h"
#include "app/verdict_keywords.h"
#include "support/dns_answers.h"

namespace dnslens {
namespace {

const AsOperator google{15169, "GOOGLE, US"};
const AsOperator cloudflare{13335, "CLOUDFLARENET, US"};
const AsOperator other{64500, "EXAMPLE-NET, US"};

// The evidence is the same whatever the verdict, and names the unrelated network even for own.
// Tests built on this cover the wording of a given verdict, not how it was reached.
DirectResult direct(Verdict verdict) {
  return {"8.8.8.8",
          serviceOf("8.8.8.8"),
          {addresses({"192.0.2.1"}), records({{"192.0.2.1"}}), {{other}}},
          verdict};
}

// The subnet field is parsed from the answer by the real parser, so a case picks its verdict
// through the records it passes in. A nullopt for networks is distinct from a list.
SubnetResult subnet(DnsAnswer answer, std::optional<std::vector<AsOperator>> networks) {
  return {answer, parseClientSubnet(answer), std::move(networks)};
}

DnssecResult dnssec(DnssecVerdict verdict) {
  return {{resolvedTo("198.51.100.81"), resolvedTo("198.51.100.82"), resolvedTo("198.51.100.80"),
           failed(DnsFailure::noSuchName, true)},
          verdict};
}

// Both system answers say the name does not exist for every verdict, so cases such as rewritten
// and everyName differ only in the verdict field.
NonexistentResult nonexistent(NonexistentVerdict verdict) {
  NonexistentResult result;
  result.verdict = verdict;
  result.answers.system = {failed(DnsFailure::noSuchName, true),
                           failed(DnsFailure::noSuchName, true)};
  // An address is present only where a lookup got one: rewritten, inPath and everyName. For honest
  // and unknown the field keeps its default.
  if (verdict != NonexistentVerdict::honest && verdict != NonexistentVerdict::unknown)
    result.address = "192.0.2.80";
  // Only a rewrite on the way also names the server that was asked.
  if (verdict == NonexistentVerdict::inPath) result.server = "8.8.8.8";
  return result;
}

SystemDnsFacts transport(Transport how) {
  return {{how, LocalResolverTransport{}}, std::nullopt};
}

// The traffic network (64501) and the resolver network (64500) differ for every verdict,
// sameNetwork included, so the expected keyword follows the verdict and not a comparison of the
// two.
TrafficFinding traffic(TrafficVerdict verdict) {
  TrafficFinding finding;
  finding.verdict = verdict;
  finding.tunnel = verdict == TrafficVerdict::dnsBypassesVpn;
  finding.traffic = {"198.51.100.7", {{64501, "EXAMPLE-VPN, ZZ"}}};
  finding.resolvers = {{64500, "EXAMPLE-ISP, ZZ"}};
  return finding;
}

// Each case fills one part of an otherwise empty report, so exactly one verdict may come back. A
// part left unset must add nothing.
TEST(VerdictKeywords, EveryVerdictHasItsKeywordAndMeaning) {
  struct Case {
    const char* what;
    PathReport report;
    std::string_view check;
    std::string_view verdict;
    Meaning meaning;
  };
  // Starts from a fresh report each time and returns it by value, so nothing set for one case
  // leaks into the next.
  const auto with = [](auto set) {
    PathReport report;
    set(report);
    return report;
  };
  // The meaning cannot be guessed from the keyword: unknown is fine for client_subnet and
  // transport but unsure for direct_probe and nonexistent_names, and a direct probe with no_answer
  // is fine.
  const Case cases[] = {
      {"configured, answered by its own", with([](PathReport& r) {
         // No verdict is passed for the configured resolver. Own and intercepted differ here in
         // the operator list and the last flag, which change together.
         r.configured = ConfiguredResult{{serviceOf("8.8.8.8")}, {google}, false};
       }),
       "configured_resolver", "own", Meaning::fine},
      {"configured, intercepted", with([](PathReport& r) {
         r.configured = ConfiguredResult{{serviceOf("8.8.8.8")}, {other}, true};
       }),
       "configured_resolver", "intercepted", Meaning::found},
      {"direct, own", with([](PathReport& r) { r.direct = {direct(Verdict::own)}; }),
       "direct_probe", "own", Meaning::fine},
      {"direct, intercepted",
       with([](PathReport& r) { r.direct = {direct(Verdict::intercepted)}; }), "direct_probe",
       "intercepted", Meaning::found},
      {"direct, blocked", with([](PathReport& r) { r.direct = {direct(Verdict::noAnswer)}; }),
       "direct_probe", "no_answer", Meaning::fine},
      {"direct, whose network unknown",
       with([](PathReport& r) { r.direct = {direct(Verdict::unknown)}; }), "direct_probe",
       "unknown", Meaning::unsure},
      {"subnet, no usable answer",
       with([](PathReport& r) { r.subnet = subnet(failed(DnsFailure::timeout), std::nullopt); }),
       "client_subnet", "unknown", Meaning::fine},
      {"subnet, not sent", with([](PathReport& r) {
         // An answer that arrived without an ecs record means the subnet was not sent, while the
         // timeout in the case before leaves it unknown.
         r.subnet = subnet(records({{"ns", "192.0.2.53"}}), std::nullopt);
       }),
       "client_subnet", "not_sent", Meaning::fine},
      {"subnet, sent", with([](PathReport& r) {
         r.subnet = subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}}), {{other}});
       }),
       "client_subnet", "sent", Meaning::fine},
      {"subnet, Cloudflare's to the test name", with([](PathReport& r) {
         // The same records as in the case before; only the network differs, and that alone
         // changes sent to sent_to_test_name_only.
         r.subnet =
             subnet(records({{"ns", "192.0.2.53"}, {"ecs", "203.0.113.0/24/0"}}), {{cloudflare}});
       }),
       "client_subnet", "sent_to_test_name_only", Meaning::fine},
      {"DNSSEC validated", with([](PathReport& r) { r.dnssec = dnssec(DnssecVerdict::validated); }),
       "dnssec", "validated", Meaning::fine},
      {"DNSSEC forged signature accepted",
       with([](PathReport& r) { r.dnssec = dnssec(DnssecVerdict::notValidated); }), "dnssec",
       "not_validated", Meaning::found},
      {"DNSSEC untold", with([](PathReport& r) { r.dnssec = dnssec(DnssecVerdict::cantTell); }),
       "dnssec", "cant_tell", Meaning::unsure},
      {"plain text", with([](PathReport& r) { r.system = transport(Transport::plain); }),
       "transport", "plain", Meaning::fine},
      {"encrypted", with([](PathReport& r) { r.system = transport(Transport::encrypted); }),
       "transport", "encrypted", Meaning::fine},
      {"transport unknown", with([](PathReport& r) { r.system = transport(Transport::unknown); }),
       "transport", "unknown", Meaning::fine},
      {"names that do not exist told so",
       with([](PathReport& r) { r.nonexistent = nonexistent(NonexistentVerdict::honest); }),
       "nonexistent_names", "honest", Meaning::fine},
      {"names that do not exist rewritten",
       with([](PathReport& r) { r.nonexistent = nonexistent(NonexistentVerdict::rewritten); }),
       "nonexistent_names", "rewritten", Meaning::found},
      {"names that do not exist rewritten on the way",
       with([](PathReport& r) { r.nonexistent = nonexistent(NonexistentVerdict::inPath); }),
       "nonexistent_names", "rewritten_in_path", Meaning::found},
      {"a login page",
       with([](PathReport& r) { r.nonexistent = nonexistent(NonexistentVerdict::everyName); }),
       "nonexistent_names", "answers_every_name", Meaning::unsure},
      {"names that do not exist untold",
       with([](PathReport& r) { r.nonexistent = nonexistent(NonexistentVerdict::unknown); }),
       "nonexistent_names", "unknown", Meaning::unsure},
      {"a designated resolver", with([](PathReport& r) {
         r.designated = {{"8.8.8.8", {{"dns.google", {EncryptedDns::tls}, std::nullopt, "", {}}}}};
       }),
       "designated_resolver", "offers_encrypted_dns", Meaning::fine},
      {"traffic and DNS through one network",
       with([](PathReport& r) { r.trafficFindings = {traffic(TrafficVerdict::sameNetwork)}; }),
       "traffic", "same_network", Meaning::fine},
      {"DNS answered by another network",
       with([](PathReport& r) { r.trafficFindings = {traffic(TrafficVerdict::otherNetwork)}; }),
       "traffic", "other_network", Meaning::fine},
      {"DNS bypasses the VPN",
       with([](PathReport& r) { r.trafficFindings = {traffic(TrafficVerdict::dnsBypassesVpn)}; }),
       "traffic", "dns_bypasses_vpn", Meaning::found},
      {"IPv6 bypasses the VPN",
       with([](PathReport& r) { r.trafficFindings = {traffic(TrafficVerdict::ipv6BypassesVpn)}; }),
       "traffic", "ipv6_bypasses_vpn", Meaning::found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto verdicts = checkVerdicts(c.report);
    // This has to be an ASSERT: with an empty list the reads of verdicts[0] below would be out of
    // bounds. It ends the whole test, so later cases do not run after a failure.
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].check, c.check);
    EXPECT_EQ(verdicts[0].verdict, c.verdict);
    EXPECT_EQ(verdicts[0].meaning, c.meaning);
    // A default nlohmann::json is null, so this fails for a check that never fills its evidence;
    // an empty object would pass.
    EXPECT_TRUE(verdicts[0].evidence.is_object());
  }
}

// The parts are set in an arbitrary order, and two direct results are given, so one check may
// yield several verdicts. Order and text must both match checkLines.
TEST(VerdictKeywords, VerdictsComeInTheReportsOrderWithItsLines) {
  PathReport report;
  report.direct = {direct(Verdict::own), direct(Verdict::noAnswer)};
  report.dnssec = dnssec(DnssecVerdict::validated);
  report.configured = ConfiguredResult{{serviceOf("8.8.8.8")}, {google}, false};
  report.system = transport(Transport::unknown);
  std::vector<std::optional<std::string>> texts;
  for (const auto& verdict : checkVerdicts(report)) texts.push_back(verdict.text);
  const auto lines = checkLines(report);
  // Converting the lines to optionals gives both sides one type. Equality then needs the same
  // count, so a verdict without its line fails too.
  EXPECT_EQ(texts, std::vector<std::optional<std::string>>(lines.begin(), lines.end()));
}

TEST(VerdictKeywords, ExitStatusRule) {
  // The check and verdict names are fixed fillers, since the status must depend on the meanings
  // and the probe alone.
  const auto verdict = [](Meaning meaning) { return CheckVerdict{"c", "v", meaning}; };
  struct Case {
    const char* what;
    bool probeSucceeded;
    std::vector<CheckVerdict> verdicts;
    ExitStatus status;
    std::string_view keyword;
  };
  // The order of precedence is found first, then a failed probe or an unsure verdict, then nothing
  // wrong. So {unsure, found} gives something_found, and an empty list after a good probe gives
  // nothing_wrong.
  const Case cases[] = {
      {"no check ran", true, {}, ExitStatus::nothingWrong, "nothing_wrong"},
      {"all fine",
       true,
       {verdict(Meaning::fine), verdict(Meaning::fine)},
       ExitStatus::nothingWrong,
       "nothing_wrong"},
      {"one found",
       true,
       {verdict(Meaning::fine), verdict(Meaning::found)},
       ExitStatus::somethingFound,
       "something_found"},
      {"one untold",
       true,
       {verdict(Meaning::unsure), verdict(Meaning::fine)},
       ExitStatus::couldNotTell,
       "could_not_tell"},
      {"found beats untold",
       true,
       {verdict(Meaning::unsure), verdict(Meaning::found)},
       ExitStatus::somethingFound,
       "something_found"},
      {"the probe failed",
       false,
       {verdict(Meaning::fine)},
       ExitStatus::couldNotTell,
       "could_not_tell"},
      {"the probe failed, a check found",
       false,
       {verdict(Meaning::found)},
       ExitStatus::somethingFound,
       "something_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exitStatus(c.probeSucceeded, c.verdicts), c.status);
    EXPECT_EQ(statusKeyword(c.status), c.keyword);
  }
  // Pins the numbers as well as the names, because reordering the enum would still pass the table
  // above. couldNotTell shares its number with usage errors, so the number alone does not tell the
  // two apart.
  EXPECT_EQ(static_cast<int>(ExitStatus::somethingFound), 1);
  EXPECT_EQ(static_cast<int>(ExitStatus::couldNotTell), usageErrorStatus);
}

TEST(ReportJson, BytesFromTheNetworkLeaveItAsAsciiWithNoControlCharacter) {
  OneRound round;
  DirectResult answered = direct(Verdict::intercepted);
  // Three kinds of text: two bytes that are not valid UTF-8, a terminal title sequence with ESC
  // and BEL, and valid UTF-8 beyond ASCII.
  answered.evidence.identity = records({{"\xff\xfe", "\x1b]0;owned\x07", "caf\xc3\xa9"}});
  round.checks.direct = {answered};
  const auto verdicts = checkVerdicts(round.checks);
  const std::string text = reportJson(round, {}, verdicts, exitStatus(false, verdicts));
  // The last character is left out, which leaves room for a closing newline. A newline anywhere
  // earlier fails, so the document has to stay on one line.
  for (const char ch : text.substr(0, text.size() - 1)) {
    const auto byte = static_cast<unsigned char>(ch);
    // The range runs from space to tilde and leaves out DEL (0x7F). The byte is printed as a
    // number, so a failure does not send a control character to the terminal.
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(byte);
  }
  // Parsing undoes the escapes, which shows the text survived: each invalid byte became one
  // U+FFFD, and the control characters and the accented letter came back unchanged.
  const auto document = nlohmann::json::parse(text);
  EXPECT_EQ(document["checks"][0]["evidence"]["identity"][0],
            nlohmann::json({"\ufffd\ufffd", "\x1b]0;owned\x07", "caf\u00e9"}));
  // The status was computed with a failed probe, yet the intercepted verdict means found, and that
  // wins.
  EXPECT_EQ(document["result"], "something_found");
}

TEST(ReportOptions, CommandLines) {
  using Action = ReportCommand::Action;
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    bool json;
    std::optional<std::string> error;
  };
  // Options are case-sensitive, and a lone dash counts as an argument, not an option. An error
  // does not reset what was read before it: --help followed by report keeps the help action, so a
  // caller must look at error as well as action.
  const Case cases[] = {
      {{}, Action::report, false, std::nullopt},
      {{"--json"}, Action::report, true, std::nullopt},
      {{"--json", "--help"}, Action::help, true, std::nullopt},
      {{"-h"}, Action::help, false, std::nullopt},
      {{"--version"}, Action::version, false, std::nullopt},
      {{"--JSON"}, Action::report, false, "unknown option '--JSON'"},
      {{"-j"}, Action::report, false, "unknown option '-j'"},
      {{"--help", "report"}, Action::help, false, "unexpected argument 'report'"},
      {{"-"}, Action::report, false, "unexpected argument '-'"},
  };
  for (const auto& c : cases) {
    const ReportCommand command = parseReportCommand(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.json, c.json);
    EXPECT_EQ(command.error, c.error);
  }
}

TEST(OneRound, TheSwitchesReachTheLookupsAndTheRound) {
  probeResult probe;
  probe.ips = {"192.0.2.1"};
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    int lookups = 0;
    // Stays empty if the path check lambda is never called, and an empty optional equals neither
    // true nor false. The comparison below therefore also proves that the path checks run with the
    // switch off.
    std::optional<bool> ownQueries;
    const RoundSeams seams{[&probe](const kit::Deadline&) { return probe; },
                           [&lookups](const std::string&) -> std::optional<KnownOperators> {
                             ++lookups;
                             return KnownOperators{{other}};
                           },
                           [&ownQueries](const PathCheckInput& input, const NetworksOf&) {
                             ownQueries = input.ownQueries;
                             return PathReport{};
                           }};
    // The empty object exercises the defaults: lookups on, own queries on, five minutes. In the
    // other, path_checks is the number 0 and must still read as off, and 60 seconds must come out
    // as one minute.
    const auto stored = kit::PreferenceObject::parse(
        on ? "{}" : R"({"operator_lookups":false,"path_checks":0,"interval_seconds":60})");
    const RoundPreferences preferences = roundPreferences(*stored);
    const OneRound round = runOneRound(seams, preferences);
    // One address means one lookup when lookups are on; when off, the lambda must not be called at
    // all.
    EXPECT_EQ(lookups, on ? 1 : 0);
    EXPECT_EQ(ownQueries, on);
    EXPECT_EQ(preferences.interval, on ? std::chrono::minutes(5) : std::chrono::minutes(1));
    // With lookups off the address is still listed, marked as operator unknown, not dropped.
    EXPECT_EQ(round.shown.operatorLines,
              std::vector<std::string>{on ? "192.0.2.1  AS64500 EXAMPLE-NET, US"
                                          : "192.0.2.1  operator unknown"});
  }
}

}  // namespace
}  // namespace dnslens
