#include "checks/client_subnet.h"

#include <algorithm>
#include <charconv>

#include "checks/services.h"
#include "kit/core/ip_address.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

// "<address>/<length>" of an "<address>/<source>/<scope>" value; none when malformed.
std::optional<std::string> forwardedSubnet(std::string_view value) {
  const std::size_t first = value.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find('/', first + 1);
  if (second == std::string_view::npos || value.find('/', second + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string_view address = value.substr(0, first);
  const std::string_view source = value.substr(first + 1, second - first - 1);
  unsigned length = 0;
  const auto [end, ec] = std::from_chars(source.data(), source.data() + source.size(), length);
  if (!kit::isIpAddress(address) || ec != std::errc{} || end != source.data() + source.size() ||
      length > 128)
    return std::nullopt;
  return std::string(address) + "/" + std::to_string(length);
}

bool hasCloudflare(const std::vector<AsOperator>& networks) {
  return std::any_of(networks.begin(), networks.end(),
                     [](const AsOperator& n) { return n.asn == cloudflareAsn; });
}

}  // namespace

std::optional<ClientSubnet> parseClientSubnet(const DnsAnswer& answer) {
  std::optional<ClientSubnet> out;
  for (const auto& strings : answer.records) {
    if (strings.size() != 2) continue;
    const std::string& key = strings[0];
    const std::string value = kit::printableText(strings[1]);
    if (key == "ns" && kit::isIpAddress(value)) {
      if (!out) out.emplace();
      out->resolver = value;
    } else if (key == "ecs") {
      if (!out) out.emplace();
      if (auto subnet = forwardedSubnet(value)) out->subnet = std::move(subnet);
    } else if (key == "ip") {
      if (!out) out.emplace();
    }
  }
  return out;
}

bool subnetExposed(const SubnetResult& result) {
  if (!result.parsed || !result.parsed->subnet) return false;
  return !(result.resolverNetworks && hasCloudflare(*result.resolverNetworks));
}

}  // namespace dnslens
