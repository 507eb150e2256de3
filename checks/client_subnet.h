#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dns/client.h"
#include "operators/origin.h"

// Whether the resolver hands the client's subnet on to authoritative servers.
namespace dnslens {

// Its authoritative servers answer TXT with the asking resolver's address and the client
// subnet it forwarded, if any.
inline constexpr const char* subnetProbeName = "whoami.ds.akahelp.net";

// What the subnet name answered: the resolver's egress and the subnet it forwarded.
struct ClientSubnet {
  std::string resolver;               // "ns" record; empty when missing
  std::optional<std::string> subnet;  // "<address>/<source length>", when one was forwarded
};
// None when no record of the answer is of the expected two-string shape.
std::optional<ClientSubnet> parseClientSubnet(const DnsAnswer& answer);

struct SubnetResult {
  DnsAnswer answer;
  std::optional<ClientSubnet> parsed;
  std::optional<std::vector<AsOperator>> resolverNetworks;  // of parsed->resolver
};
// A forwarded subnet worth telling: not Cloudflare's, which it sends to this name only.
bool subnetExposed(const SubnetResult& result);
}  // namespace dnslens
