/*
 * Turns the results of a round of checks into text for tooltips, report and notices. Each check
 * has a builder that maps its verdict to CheckWords: subject, verdict, evidence, meaning and
 * advice. The public functions then render those words as a full line, or as a short head inside a
 * notice. Checks that turned are held in a variant, and a visitor sends each to the same builder
 * the report uses, so both tell it alike. The functions keep no state, so the result depends on
 * the arguments alone.
 */
#include "app/check_text.h"

#include <algorithm>

#include "app/bypass_text.h"
#include "app/check_words.h"
#include "app/dns_text.h"
#include "app/nxdomain_text.h"
#include "app/service_names.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

// A notice names this many checks at most, then how many more turned.
constexpr std::size_t noticeLineLimit = 3;

std::string inParentheses(const std::string& text) {
  return text.empty() ? "" : " (" + text + ")";
}

// Who answered, as far as is known: its networks, else the address it left from; empty when
// neither is.
std::string knownAnswerer(const DirectEvidence& evidence) {
  // An empty list of networks is treated like a missing one, since operatorText would turn it into
  // an empty text and hide the address that may still be known.
  if (evidence.networks && !evidence.networks->empty()) return operatorText(*evidence.networks);
  if (!evidence.egress.addresses.empty())
    return kit::printableText(evidence.egress.addresses.front());
  return "";
}

// For sentences that need a noun after "answered by". The "own" verdict calls knownAnswerer
// directly instead, so that an unknown answerer adds nothing there.
std::string answeredBy(const DirectEvidence& evidence) {
  const std::string known = knownAnswerer(evidence);
  return known.empty() ? "a server that does not name itself" : known;
}

// Another network answers in a public service's place; a first round's finding waits for a
// second one to be told in a notice, and says so meanwhile.
CheckWords interceptedWords(std::string subject, std::string evidence, bool unconfirmed) {
  return {std::move(subject), unconfirmed ? "intercepted (unconfirmed)" : "intercepted",
          std::move(evidence),
          "Something on your network (router, provider) answers DNS sent to other servers.",
          "To reach the real server, use encrypted DNS (DNS over TLS or HTTPS), which nothing "
          "on the way can answer in its place."};
}

CheckWords directWords(const DirectResult& result, bool unconfirmed) {
  const std::string service(serviceName(*result.service));
  std::string subject = result.server + " (" + service + ")";
  switch (result.verdict) {
    case Verdict::own:
      return {std::move(subject), "not intercepted",
              "answered by " + service + " itself" + inParentheses(knownAnswerer(result.evidence))};
    case Verdict::intercepted:
      return interceptedWords(
          std::move(subject),
          "answered by " + answeredBy(result.evidence) + " instead of " + service, unconfirmed);
    case Verdict::noAnswer:
      return {std::move(subject), "no answer",
              "DNS sent straight to it got no reply: this network blocks DNS to outside "
              "servers, or the service cannot be reached"};
    // Falls to the return after the switch, which also serves as the ending for a value outside
    // the enum. The other switches here follow the same pattern.
    case Verdict::unknown:
      break;
  }
  return {std::move(subject), "can't tell",
          "answered by " + answeredBy(result.evidence) + ", but nothing shows whether that is " +
              service + " itself"};
}

// The subject and the "instead of" part use the same list of services, since the configured
// servers may belong to several. An intercepted result shares its words with the direct probes
// through interceptedWords; unconfirmed has no effect on a good one.
CheckWords configuredWords(const ConfiguredResult& result, bool unconfirmed) {
  std::vector<std::string> names;
  for (const PublicService* service : result.services) names.emplace_back(serviceName(*service));
  const std::string services = kit::listed(names);
  std::string evidence = "answered by " + operatorText(result.answering);
  if (!result.intercepted) return {"Configured " + services, "not intercepted", evidence};
  return interceptedWords("Configured " + services, evidence + " instead of " + services,
                          unconfirmed);
}

constexpr const char* subnetSubject = "Client subnet";

CheckWords subnetWords(const SubnetResult& result) {
  // Without a parsed answer there are two cases: the lookup failed and failureText says how, or an
  // answer came that could not be used. Both end as "can't tell", with the reason inside the
  // verdict and no evidence.
  if (!result.parsed) {
    const auto failure = failureText(result.answer);
    const std::string why = failure
                                ? "the test name did not resolve: " + kit::printableText(*failure)
                                : "the test name gave no usable answer";
    return {subnetSubject, "can't tell whether sites learn where you are (" + why + ")"};
  }
  // An answer that was understood but holds no subnet is the good case. This differs from the one
  // above, where nothing was learned.
  if (!result.parsed->subnet) {
    return {subnetSubject, "not sent",
            "your resolver keeps the start of your address, which shows roughly where you are, "
            "from the name servers of the sites you look up"};
  }
  const std::string& subnet = *result.parsed->subnet;
  // A subnet in the answer is not yet proof that sites receive it, so subnetExposed decides. This
  // test has to come before the "sent" words below, which claim that every site's name servers get
  // it.
  if (!subnetExposed(result)) {
    return {subnetSubject, "not sent to other sites",
            subnet +
                ", the start of your address, which Cloudflare sends only to this test name, "
                "by design"};
  }
  return {subnetSubject, "sent",
          "your resolver hands " + subnet +
              ", the start of your address, to the name servers of every site you look up",
          "They learn roughly where you are.",
          "To keep that to yourself, use a resolver that does not forward the client subnet."};
}

// kit::listed is given owned strings, so the views are copied first.
std::string listedNames(const std::vector<std::string_view>& names) {
  return kit::listed(std::vector<std::string>(names.begin(), names.end()));
}

// An answer can count as unresolved without failureText naming a failure; it then reads "no
// address".
std::string reasonOf(const DnsAnswer& answer) {
  return kit::printableText(failureText(answer).value_or("no address"));
}

constexpr const char* portalReason =
    "the resolver answers even a name that cannot exist, as a captive portal does";

// Why nothing can be told, from the first fault found in the order the verdict looks.
std::string cantTellReason(const std::vector<DnsAnswer>& answers) {
  // This comes first because a resolver that answers for a nonexistent name makes the other
  // answers meaningless. The caller compares the returned text with portalReason, so this branch
  // must return that constant unchanged.
  if (!dnssecNamesWhere(answers, DnssecRole::nonexistent, dnssecResolved).empty())
    return portalReason;
  // answers runs parallel to dnssecTestNames, so the control's index fits both. dnssecWords checks
  // that the sizes match before calling; a shorter list would be read past its end here and in the
  // loop below.
  const DnsAnswer& control = answers[dnssecControlIndex()];
  if (!dnssecResolved(control)) {
    return "the correctly signed " + std::string(dnssecTestNames[dnssecControlIndex()].name) +
           " did not resolve: " + reasonOf(control);
  }
  std::string unclear;
  // Gathers the broken names whose outcome proves nothing. A server failure is how a validating
  // resolver refuses a bad signature, so those are skipped; a timeout, say, is no proof of refusal
  // and is listed with its reason. Several are joined by "; ".
  for (std::size_t i = 0; i < dnssecTestNames.size(); ++i) {
    if (dnssecTestNames[i].role != DnssecRole::broken ||
        answers[i].failure == DnsFailure::serverFailure)
      continue;
    unclear += (unclear.empty() ? "" : "; ") + std::string(dnssecTestNames[i].name) + ": " +
               reasonOf(answers[i]);
  }
  return unclear;
}

constexpr const char* dnssecSubject = "DNSSEC";

// stubValidates has three states. True credits systemd-resolved, false credits the server it
// forwards to, and none leaves the plain "validated" by "your resolver", because the place of
// validation is not known.
CheckWords validatedWords(const DnssecResult& result, std::optional<bool> stubValidates) {
  std::string verdict = "validated";
  std::string who = "your resolver";
  if (stubValidates) {
    verdict += *stubValidates ? " by systemd-resolved" : " by the upstream resolver";
    who = *stubValidates ? "systemd-resolved, on this computer,"
                         : "the server that systemd-resolved forwards to";
  }
  CheckWords words{
      dnssecSubject, verdict,
      who + " refused forged answers: it checks the signatures that prove answers genuine"};
  // What programs that read the flag (for keys published in DNS) can rely on.
  if (!result.answers[dnssecControlIndex()].authenticated)
    words.evidence +=
        "; answers arrive without the AD flag, the mark that tells other programs "
        "an answer was checked";
  return words;
}

// For a failed validation, the advice to edit resolved.conf depends on stubValidates == false. An
// empty optional does not equal false, so an unknown stub gets the general advice; writing
// !stubValidates instead would reverse this.
CheckWords dnssecWords(const DnssecResult& result, std::optional<bool> stubValidates) {
  switch (result.verdict) {
    case DnssecVerdict::validated:
      return validatedWords(result, stubValidates);
    case DnssecVerdict::notValidated:
      return {dnssecSubject, "not validated",
              "a forged signature was accepted for " +
                  listedNames(dnssecNamesWhere(result.answers, DnssecRole::broken, dnssecResolved)),
              "Forged answers can reach you: nothing checks the signatures that prove an answer "
              "genuine.",
              stubValidates == false
                  ? "Turn validation on in systemd-resolved (DNSSEC=yes in resolved.conf), or "
                    "use a resolver that validates DNSSEC."
                  : "Use a resolver that validates DNSSEC."};
    case DnssecVerdict::cantTell:
      break;
  }
  CheckWords words{dnssecSubject, "can't tell whether forged answers are refused"};
  // The reason is found by index into the list of test names. When the counts differ the indexes
  // cannot be relied on, so the words go out without a reason.
  if (result.answers.size() != dnssecTestNames.size()) return words;
  const std::string reason = cantTellReason(result.answers);
  words.verdict += " (" + reason + ")";
  // Compares the characters, not the pointers, as reason is a std::string. Signing in helps only
  // with a captive portal, so the other reasons leave the advice empty.
  if (reason == portalReason)
    words.advice =
        "If this network has a sign-in page, sign in; the checks run again at the next refresh.";
  return words;
}

constexpr const char* transportSubject = "Transport";
constexpr const char* readableByAnyone =
    "Anyone on the path (your network, your provider) can read the names you look up.";

std::string_view verdictOf(Transport transport) {
  switch (transport) {
    case Transport::plain:
      return "plain text";
    case Transport::encrypted:
      return "encrypted";
    case Transport::unknown:
      break;
  }
  return "unknown";
}

// Unknown gives an empty text, which the caller takes as a sign to leave the mode out of the
// sentence.
std::string_view dotModeText(DotMode mode) {
  switch (mode) {
    case DotMode::strict:
      return "DNS over TLS is strict (it never falls back to plain text)";
    case DotMode::opportunistic:
      return "DNS over TLS is opportunistic (encrypted only where the server offers it)";
    case DotMode::off:
      return "DNS over TLS is off";
    case DotMode::unknown:
      break;
  }
  return "";
}

// No travel at all means no answer was seen, which is not the same as an answer that stayed on the
// machine. The final return covers the local case.
std::string_view travelText(std::optional<AnswerTravel> travel) {
  if (!travel) return "no answer came to observe";
  switch (*travel) {
    case AnswerTravel::encrypted:
      return "this answer travelled encrypted";
    case AnswerTravel::plain:
      return "this answer travelled in plain text";
    case AnswerTravel::local:
      break;
  }
  return "this answer never left the machine";
}

// Server addresses come from the registry: outside text.
std::string listedServers(const std::vector<std::string>& servers) {
  std::vector<std::string> shown;
  for (const auto& server : servers) shown.push_back(kit::printableText(server));
  return kit::listed(shown);
}

std::string dohGroupText(const DohGroup& group) {
  return std::string("DNS over HTTPS (") +
         (group.automaticTemplate ? "automatic template" : "manual template") +
         (group.plainFallback ? ", may fall back to plain text" : "") + ") for " +
         listedServers(group.servers);
}

std::string dohText(const DohTransport& doh) {
  // With no encrypted group the plain servers are named in this sentence, so the "plain text to"
  // part below is needed only for a mixture.
  if (doh.encrypted.empty()) {
    return "no DNS over HTTPS is set up" +
           (doh.plain.empty() ? "" : " for " + listedServers(doh.plain));
  }
  std::vector<std::string> parts;
  for (const DohGroup& group : doh.encrypted) parts.push_back(dohGroupText(group));
  if (!doh.plain.empty()) parts.push_back("plain text to " + listedServers(doh.plain));
  return kit::joined(parts, "; ");
}

// The words of each source of a finding; the verdict is the finding's, but where an observed
// failure says more.
struct TransportWords {
  Transport transport;

  // Meaning and advice are kept only for plain text; for encrypted or unknown transport both are
  // blank, whatever advice the caller passed. The verdict comes from the finding, so the source
  // changes the explanation and not the judgement.
  CheckWords wordsOf(std::string evidence, std::string advice) const {
    return {transportSubject, std::string(verdictOf(transport)), std::move(evidence),
            transport == Transport::plain ? readableByAnyone : "",
            transport == Transport::plain ? std::move(advice) : ""};
  }

  // Nothing was learned, so the verdict is empty. transportText returns before it gets here, but
  // std::visit needs an overload for each alternative of the variant.
  CheckWords operator()(std::monostate) const { return {transportSubject, ""}; }
  CheckWords operator()(SystemResolverTransport) const {
    return wordsOf("the system resolver does not encrypt",
                   "To encrypt your lookups, use a resolver on this computer that does, such as "
                   "systemd-resolved with DNS over TLS.");
  }
  // The advice is empty because what would help depends on an upstream that is not known.
  CheckWords operator()(LocalResolverTransport) const {
    return wordsOf(
        "sent to a local resolver, whose upstream transport (how it passes lookups on) is not "
        "known",
        "");
  }
  CheckWords operator()(const ResolvedTransport& resolved) const {
    // Every lookup fails then, and nothing else in the window says why.
    if (resolved.mode == DotMode::strict && !resolved.travel) {
      // This replaces the finding's own verdict, as a setting that stops lookups matters more than
      // how they would travel. The empty fourth string holds the place of the meaning, so that the
      // advice lands in its own field.
      return {transportSubject, "lookups fail",
              "strict DNS over TLS is why: it never falls back to plain text, and no DNS server "
              "answers over TLS (port 853)",
              "",
              "Use DNS servers that offer DNS over TLS, or set DNSOverTLS=opportunistic "
              "in resolved.conf."};
    }
    const std::string_view mode = dotModeText(resolved.mode);
    const std::string_view travel = travelText(resolved.travel);
    // Mode and travel are told together because the setting alone does not show what happened:
    // opportunistic mode can go with a plain answer. With strict mode and an encrypted answer this
    // reads "DNS over TLS is strict (it never falls back to plain text), and this answer travelled
    // encrypted".
    return wordsOf(
        mode.empty() ? std::string(travel) : std::string(mode) + ", and " + std::string(travel),
        "To encrypt your lookups, use DNS servers that offer DNS over TLS and set "
        "DNSOverTLS=yes in resolved.conf.");
  }
  CheckWords operator()(const DohTransport& doh) const {
    CheckWords words = wordsOf(dohText(doh),
                               "To encrypt your lookups, turn DNS over HTTPS on in Windows' DNS "
                               "settings, for servers that offer it.");
    // When both lists hold servers, one word for all would mislead, so the verdict is replaced.
    // Meaning and advice stay as wordsOf chose them from the finding's transport.
    if (!doh.encrypted.empty() && !doh.plain.empty()) words.verdict = "partly plain text";
    return words;
  }
};

CheckWords transportWords(const TransportFinding& finding) {
  return std::visit(TransportWords{finding.transport}, finding.source);
}

// The designated resolvers (RFC 9462): which encrypted ways a configured resolver offers,
// against how this computer reaches it.

std::uint16_t defaultPort(EncryptedDns protocol) {
  // HTTPS uses 443; TLS and QUIC share 853, the standard port for both.
  return protocol == EncryptedDns::https ? 443 : 853;
}

std::string protocolName(EncryptedDns protocol) {
  switch (protocol) {
    case EncryptedDns::tls:
      return "TLS";
    case EncryptedDns::https:
      return "HTTPS";
    case EncryptedDns::quic:
      break;
  }
  return "QUIC";
}

// Keeps the order of first appearance, which fixes the order of protocols and targets in the text.
// The search is linear, fit for short lists.
template <typename T>
void addOnce(std::vector<T>& items, T item) {
  if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
}

// Merges the protocols of the designations: HTTPS and TLS in one and TLS in another give HTTPS,
// TLS.
std::vector<EncryptedDns> offered(const DesignatedResolver& resolver) {
  std::vector<EncryptedDns> protocols;
  for (const auto& designation : resolver.designations)
    for (EncryptedDns protocol : designation.protocols) addOnce(protocols, protocol);
  return protocols;
}

bool offers(const DesignatedResolver& resolver, EncryptedDns protocol) {
  const auto all = offered(resolver);
  return std::find(all.begin(), all.end(), protocol) != all.end();
}

// The target, and its port where that is not its protocols' usual one. Targets come from the
// records: outside text.
std::string whereText(const Designation& designation) {
  std::string text = kit::printableText(designation.target);
  // A missing port counts as usual, so the port is dereferenced below only when it is set. A given
  // port must be the default of every protocol listed: 853 with TLS alone stays unsaid, but 443
  // with TLS and HTTPS is shown, since TLS does not use it by default.
  const bool usualPort =
      !designation.port || std::all_of(designation.protocols.begin(), designation.protocols.end(),
                                       [&designation](EncryptedDns protocol) {
                                         return defaultPort(protocol) == *designation.port;
                                       });
  if (!usualPort) text += " port " + std::to_string(*designation.port);
  return text;
}

std::string targetsText(const DesignatedResolver& resolver) {
  std::vector<std::string> targets;
  // Duplicates are judged on the finished text, so one target on two different unusual ports is
  // listed twice.
  for (const auto& designation : resolver.designations) addOnce(targets, whereText(designation));
  return kit::joined(targets, ", ");
}

// "DNS over TLS and HTTPS (dns.google)".
std::string offeredText(const DesignatedResolver& resolver) {
  std::vector<std::string> names;
  for (EncryptedDns protocol : offered(resolver)) names.push_back(protocolName(protocol));
  return "DNS over " + kit::listed(names) + " (" + targetsText(resolver) + ")";
}

bool listsServer(const std::vector<std::string>& servers, std::string_view server) {
  // An IPv6 address may carry a zone, as in "fe80::1%eth0"; it is cut at the '%' and looked up as
  // "fe80::1". Without a '%', find returns npos and the whole text is compared. The entries of the
  // list are compared as they stand.
  return std::find(servers.begin(), servers.end(), server.substr(0, server.find('%'))) !=
         servers.end();
}

// How this computer reaches `server`: Windows tells it server by server, the others for all.
Transport transportTo(std::string_view server, const TransportFinding& finding) {
  // Only the DNS over HTTPS source has lists per server; for the others the finding's transport
  // holds for each server.
  const auto* doh = std::get_if<DohTransport>(&finding.source);
  if (doh == nullptr) return finding.transport;
  for (const DohGroup& group : doh->encrypted)
    if (listsServer(group.servers, server)) return Transport::encrypted;
  // The encrypted groups were searched first, so a server in both lists counts as encrypted. One
  // in neither takes the finding's overall transport.
  return listsServer(doh->plain, server) ? Transport::plain : finding.transport;
}

// What the system can switch on to use one of the offered ways.
std::string designationAdvice(const DesignatedResolver& resolver, const TransportSource& source) {
  // The advice has to match both what the resolver offers and what this system can switch on: TLS
  // for systemd-resolved, HTTPS for Windows. A resolver that offers only QUIC therefore gets no
  // advice.
  const bool tls = offers(resolver, EncryptedDns::tls);
  if (std::holds_alternative<SystemResolverTransport>(source) && tls)
    return "To encrypt your lookups to it, have systemd-resolved ask it with "
           "DNSOverTLS=opportunistic.";
  const auto* resolved = std::get_if<ResolvedTransport>(&source);
  // Strict and opportunistic modes are left out, as telling the user to turn on what is already
  // set would not help. An unknown mode is treated like off.
  if (resolved && (resolved->mode == DotMode::off || resolved->mode == DotMode::unknown) && tls)
    return "To encrypt your lookups to it, set DNSOverTLS=opportunistic in resolved.conf.";
  if (std::holds_alternative<DohTransport>(source) && offers(resolver, EncryptedDns::https))
    return "To encrypt your lookups to it, turn DNS over HTTPS on in Windows' DNS settings.";
  return "";
}

CheckWords designationWords(const DesignatedResolver& resolver,
                            const std::optional<SystemDnsFacts>& system) {
  // Tested before the transport, because the designations found belong to the resolver the
  // question was passed on to. Calling them this server's offer would credit it with encryption it
  // lacks.
  if (resolver.passedOn) {
    return {resolver.server, "no encrypted DNS of its own",
            "it passes the question on, and " + targetsText(resolver) + " answers for it"};
  }
  // Without system facts the transport is unknown. The plain case below can therefore dereference
  // system, since it is reached only when there is one.
  const Transport transport =
      system ? transportTo(resolver.server, system->transport) : Transport::unknown;
  switch (transport) {
    case Transport::encrypted:
      return {resolver.server, "offers encrypted DNS, in use", offeredText(resolver)};
    case Transport::plain:
      return {resolver.server, "offers encrypted DNS, not used",
              offeredText(resolver) + "; this computer asks it in plain text", "",
              designationAdvice(resolver, system->transport.source)};
    case Transport::unknown:
      break;
  }
  return {resolver.server, "offers encrypted DNS", offeredText(resolver)};
}

// Gives the words for whichever check the variant holds, for turned lines and notices. It passes
// false for unconfirmed, so an interception told this way has no "(unconfirmed)". A new
// alternative in CheckFacts needs an overload here or std::visit will not compile.
struct CheckLineWords {
  CheckWords operator()(const ConfiguredResult& result) const {
    return configuredWords(result, false);
  }
  CheckWords operator()(const DirectResult& result) const { return directWords(result, false); }
  CheckWords operator()(const SubnetResult& result) const { return subnetWords(result); }
  CheckWords operator()(const DnssecFinding& dnssec) const {
    return dnssecWords(dnssec.result, dnssec.stubValidates);
  }
  CheckWords operator()(const TransportFinding& finding) const { return transportWords(finding); }
  CheckWords operator()(const NonexistentResult& result) const {
    return nonexistentWords(result);
  }
  CheckWords operator()(const TrafficFinding& finding) const { return trafficWords(finding); }
};

const char* summaryOf(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::interception:
      return "Something on the network answers DNS";
    case NoticeKind::validationLost:
      return "Your DNS answers are no longer validated";
    case NoticeKind::encryptionLost:
      return "Your DNS no longer travels encrypted";
    case NoticeKind::nameRewriting:
      return nonexistentNoticeSummary();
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

// The first of the most serious kind among `turned`.
const TurnedCheck& gravest(const std::vector<TurnedCheck>& turned) {
  // The outer loop runs over the kinds, so seriousness outranks position: of a client subnet turn
  // followed by a DNS bypass turn, the bypass is returned. Within one kind the earlier entry wins.
  for (const NoticeKind kind : checkNoticeKinds) {
    const auto found = std::find_if(turned.begin(), turned.end(),
                                    [kind](const TurnedCheck& turn) { return turn.kind == kind; });
    if (found != turned.end()) return *found;
  }
  // For kinds absent from checkNoticeKinds. The list must not be empty, and the returned reference
  // points into it, so the list has to outlive the reference.
  return turned.front();
}

}  // namespace

// An empty list gives an empty text, so callers that need a name must check for that first, as
// knownAnswerer does.
std::string operatorText(const std::vector<AsOperator>& networks) {
  std::string text;
  for (const auto& network : networks) {
    if (!text.empty()) text += "; ";
    text += "AS" + std::to_string(network.asn) + " " + network.name;
  }
  return text;
}

std::string directLine(const DirectResult& result, bool unconfirmed) {
  return lineOf(directWords(result, unconfirmed));
}

std::string configuredLine(const ConfiguredResult& result, bool unconfirmed) {
  return lineOf(configuredWords(result, unconfirmed));
}

std::string subnetLine(const SubnetResult& result) {
  return lineOf(subnetWords(result));
}

std::string transportText(const TransportFinding& finding) {
  // The empty text is the signal that nothing was learned; transportLine turns it into no line at
  // all.
  if (std::holds_alternative<std::monostate>(finding.source)) return "";
  return toldOf(transportWords(finding), true);
}

std::optional<std::string> transportLine(const SystemDnsFacts& facts) {
  std::string text = transportText(facts.transport);
  if (text.empty()) return std::nullopt;
  // transportText leaves the subject out, so it is put back here for the report.
  return std::string(transportSubject) + ": " + text;
}

std::vector<std::string> designationLines(const std::vector<DesignatedResolver>& designated,
                                          const std::optional<SystemDnsFacts>& system) {
  std::vector<std::string> lines;
  for (const auto& resolver : designated) lines.push_back(lineOf(designationWords(resolver, system)));
  return lines;
}

std::string dnssecLine(const PathReport& report, const DnssecResult& dnssec) {
  // A round without system facts passes none, which gives the wording that names no place of
  // validation.
  return dnssecLine(dnssec, report.system ? report.system->stubValidates : std::nullopt);
}

std::vector<std::string> checkLines(const PathReport& report,
                                    const std::vector<CheckId>& unconfirmed) {
  // A match needs the same check and the same server text, since CheckId compares both. An id from
  // a direct probe must therefore spell the server as the report does.
  const auto isUnconfirmed = [&unconfirmed](const CheckId& id) {
    return std::find(unconfirmed.begin(), unconfirmed.end(), id) != unconfirmed.end();
  };
  std::vector<std::string> lines;
  if (report.configured) {
    // The configured check has one line per round, so its id carries an empty server; ids in
    // unconfirmed must do the same to match.
    lines.push_back(configuredLine(*report.configured, isUnconfirmed({Check::configured, ""})));
  }
  for (const auto& direct : report.direct)
    lines.push_back(directLine(direct, isUnconfirmed({Check::direct, direct.server})));
  if (report.subnet) lines.push_back(subnetLine(*report.subnet));
  if (report.dnssec) lines.push_back(dnssecLine(report, *report.dnssec));
  // The order of these blocks is the order of the report. Checks without a result are skipped, and
  // the transport and nonexistent-name checks can have a result and still give no line.
  if (report.system) {
    if (auto line = transportLine(*report.system)) lines.push_back(std::move(*line));
  }
  if (report.nonexistent) {
    if (auto line = nonexistentLine(*report.nonexistent)) lines.push_back(std::move(*line));
  }
  // The temporary vector lives as long as the loop, so its strings can be moved out instead of
  // copied.
  for (auto& line : designationLines(report.designated, report.system))
    lines.push_back(std::move(line));
  for (auto& line : trafficLines(report.trafficFindings)) lines.push_back(std::move(line));
  return lines;
}

std::string dnssecLine(const DnssecResult& result, std::optional<bool> stubValidates) {
  return lineOf(dnssecWords(result, stubValidates));
}

std::string turnedLine(const TurnedCheck& turned) {
  return lineOf(std::visit(CheckLineWords{}, turned.facts));
}

// The lines without their sentences, and what to do about the gravest.
Notice checksNotice(const std::vector<TurnedCheck>& turned) {
  // An empty list gives an empty notice, and this return also keeps gravest from being called with
  // nothing. The cleared flag is not looked at, so callers should pass only checks that turned
  // bad.
  Notice notice;
  if (turned.empty()) return notice;
  const TurnedCheck& gravestTurn = gravest(turned);
  notice.summary = summaryOf(gravestTurn.kind);
  // Heads follow the order of the list, not seriousness. Five turned checks give three heads and
  // then "and 2 more".
  for (std::size_t i = 0; i < turned.size() && i < noticeLineLimit; ++i)
    notice.body += (i == 0 ? "" : "\n") + headOf(std::visit(CheckLineWords{}, turned[i].facts));
  if (turned.size() > noticeLineLimit)
    notice.body += "\nand " + std::to_string(turned.size() - noticeLineLimit) + " more";
  // The gravest check may lie beyond the heads shown, yet it still supplies both summary and
  // advice. One piece of advice is given, however many checks turned, to keep the notice short.
  const std::string advice = std::visit(CheckLineWords{}, gravestTurn.facts).advice;
  if (!advice.empty()) notice.body += "\n" + advice;
  return notice;
}

}  // namespace dnslens
