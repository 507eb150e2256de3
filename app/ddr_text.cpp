/*
 * Writes one line per designated resolver, setting the encrypted protocols it offers against the
 * transport this computer uses for it. A resolver that passes the question on gets a line naming
 * its targets; for the others offerLine gathers protocols and targets from the designations, then
 * asks transportTo how that server is reached. Plain transport can add a hint from howToEncrypt,
 * chosen by the kind of system source and the protocols offered. Without system facts the line
 * ends after the offer.
 */
#include "app/ddr_text.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "kit/core/text.h"

namespace dnslens {
namespace {

std::uint16_t defaultPort(EncryptedDns protocol) {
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

template <typename T>
void addOnce(std::vector<T>& items, T item) {
  // Keeps the order of first appearance, which is the order the protocols and targets are then
  // listed in. The search is linear, meant for short lists.
  if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
}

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

// "DNS over TLS and HTTPS".
std::string protocolsText(const DesignatedResolver& resolver) {
  std::vector<std::string> names;
  for (EncryptedDns protocol : offered(resolver)) names.push_back(protocolName(protocol));
  return "DNS over " + kit::listed(names);
}

// The target, and its port where that is not its protocols' usual one. Targets come from the
// records: outside text.
std::string whereText(const Designation& designation) {
  std::string text = kit::printableText(designation.target);
  // The port goes unnamed only if it is the default of each listed protocol: 853 for TLS and QUIC
  // is left out, while 443 for HTTPS and TLS is written, as TLS expects 853. A missing port, or an
  // empty protocol list, also counts as usual.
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
  // Compared as finished text, so two designations with the same target and no port to name appear
  // once.
  for (const auto& designation : resolver.designations) addOnce(targets, whereText(designation));
  return kit::joined(targets, ", ");
}

// What can be switched on where the system itself encrypts in one of the offered ways.
std::string howToEncrypt(const DesignatedResolver& resolver, const TransportSource& source) {
  // Each hint needs a protocol that the system in question can use: TLS for the two
  // systemd-resolved cases, HTTPS for the DohTransport one. An offer of QUIC alone therefore gets
  // no hint.
  const bool tls = offers(resolver, EncryptedDns::tls);
  if (std::holds_alternative<SystemResolverTransport>(source) && tls)
    return " \u2014 to encrypt, have systemd-resolved ask it with DNSOverTLS=opportunistic";
  const auto* resolved = std::get_if<ResolvedTransport>(&source);
  // get_if gives null when the source is of another kind, so that is tested before the mode. Modes
  // other than off and unknown get no hint.
  if (resolved && (resolved->mode == DotMode::off || resolved->mode == DotMode::unknown) && tls)
    return " \u2014 to encrypt, set DNSOverTLS=opportunistic in systemd-resolved's settings";
  if (std::holds_alternative<DohTransport>(source) && offers(resolver, EncryptedDns::https))
    return " \u2014 to encrypt, turn on DNS over HTTPS in the network adapter's DNS settings";
  return "";
}

bool listsServer(const std::vector<std::string>& servers, std::string_view server) {
  // The zone is cut off before comparing, so "fe80::1%eth0" is looked for as "fe80::1". Without a
  // '%' find gives npos and substr keeps the whole address.
  return std::find(servers.begin(), servers.end(), server.substr(0, server.find('%'))) !=
         servers.end();
}

// How this computer reaches `server`: Windows tells it server by server, the others for all.
Transport transportTo(std::string_view server, const TransportFinding& finding) {
  const auto* doh = std::get_if<DohTransport>(&finding.source);
  if (doh == nullptr) return finding.transport;
  for (const DohGroup& group : doh->encrypted)
    if (listsServer(group.servers, server)) return Transport::encrypted;
  // The encrypted groups were searched first, so a server listed in both counts as encrypted; one
  // listed in neither takes the overall finding.
  return listsServer(doh->plain, server) ? Transport::plain : finding.transport;
}

std::string offerLine(const DesignatedResolver& resolver,
                      const std::optional<SystemDnsFacts>& system) {
  std::string line = resolver.server + " also offers " + protocolsText(resolver) + " (" +
                     targetsText(resolver) + ")";
  if (!system) return line;
  switch (transportTo(resolver.server, system->transport)) {
    case Transport::encrypted:
      return line + " \u2014 in use";
    case Transport::plain:
      return line + "; this computer asks it in plain text" +
             howToEncrypt(resolver, system->transport.source);
    case Transport::unknown:
      break;
  }
  return line;
}

}  // namespace

std::vector<std::string> designationLines(const std::vector<DesignatedResolver>& designated,
                                          const std::optional<SystemDnsFacts>& system) {
  std::vector<std::string> lines;
  for (const auto& resolver : designated) {
    if (resolver.passedOn)
      lines.push_back(resolver.server + " passes this question on: " + targetsText(resolver) +
                      " answers for it");
    else
      lines.push_back(offerLine(resolver, system));
  }
  return lines;
}

}  // namespace dnslens
