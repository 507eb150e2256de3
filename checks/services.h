#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dns/client.h"

// The public resolver services the checks know, and how each proves that it answered itself.
namespace dnslens {

// How a service proves it answered itself: a name only its own servers answer so.
enum class Identity { google, cloudflare, quad9, opendns };

// Its name for the user is app/'s (serviceName).
struct PublicService {
  std::array<std::string_view, 4> addresses;  // two IPv4, then two IPv6
  std::uint32_t asn;  // 0: it leaves through partners' networks, so only its identity tells
  Identity identity;
};

inline constexpr std::array<PublicService, 4> publicServices = {{
    {{"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"},
     15169,
     Identity::google},
    {{"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"},
     13335,
     Identity::cloudflare},
    {{"208.67.222.222", "208.67.220.220", "2620:119:35::35", "2620:119:53::53"},
     36692,
     Identity::opendns},
    {{"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"}, 0, Identity::quad9},
}};

// Its servers hand a client subnet only to the name the subnet check asks, by design.
inline constexpr std::uint32_t cloudflareAsn = 13335;

// The resolvers every round asks directly; the IPv6 ones only with a global IPv6 address.
inline constexpr std::array<std::string_view, 2> directV4 = {"8.8.8.8", "1.1.1.1"};
inline constexpr std::array<std::string_view, 2> directV6 = {"2001:4860:4860::8888",
                                                             "2606:4700:4700::1111"};

// The Cloudflare servers each round asks the asker's public address (publicAddressQuestion).
inline constexpr std::array<std::string_view, 2> publicAddressServers = {"1.1.1.1",
                                                                         "2606:4700:4700::1111"};

// The service `address` belongs to, if any.
const PublicService* serviceOf(std::string_view address);

// The question only `identity`'s own servers answer as identityMatches expects.
DnsQuestion identityQuestion(Identity identity);
// The question Cloudflare's servers answer themselves, with one TXT record holding the address
// the question came from: CHAOS class, and no recursion asked for, as no other server holds it.
DnsQuestion publicAddressQuestion();
// Whether an identity answer is the service's own: Google's is an address (beside it, its
// "edns0-client-subnet ..." record tells nothing of who answered), Cloudflare's a
// three-letter site code, Quad9's a host under on.quad9.net or rrdns.pch.net, OpenDNS's a
// "server ..." line.
bool identityMatches(Identity identity, const DnsAnswer& answer);
// The client subnet Google's identity answer says its servers passed on, as written after
// "edns0-client-subnet "; none without that record.
std::optional<std::string> identitySubnet(const DnsAnswer& answer);

}  // namespace dnslens
