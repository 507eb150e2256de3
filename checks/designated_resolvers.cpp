#include "checks/designated_resolvers.h"

#include <algorithm>

#include "kit/core/ip_address.h"

namespace dnslens {
namespace {

// The SvcParamKeys of RFC 9460 and RFC 9461 that are read here.
namespace svcKey {
constexpr std::uint16_t mandatory = 0;
constexpr std::uint16_t alpn = 1;
constexpr std::uint16_t noDefaultAlpn = 2;
constexpr std::uint16_t port = 3;
constexpr std::uint16_t ipv4Hint = 4;
constexpr std::uint16_t ipv6Hint = 6;
constexpr std::uint16_t dohPath = 7;
}  // namespace svcKey

std::uint16_t bigEndian16(std::string_view bytes) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                    static_cast<unsigned char>(bytes[1]));
}

// The length-prefixed protocol ids of an alpn value; none when a length runs past its end.
std::optional<std::vector<std::string_view>> alpnIds(std::string_view value) {
  std::vector<std::string_view> ids;
  while (!value.empty()) {
    const std::size_t length = static_cast<unsigned char>(value[0]);
    if (length == 0 || length + 1 > value.size()) return std::nullopt;
    ids.push_back(value.substr(1, length));
    value.remove_prefix(length + 1);
  }
  return ids;
}

// Every key a mandatory value lists is one read here.
bool mandatoryUnderstood(std::string_view value) {
  if (value.empty() || value.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < value.size(); i += 2) {
    switch (bigEndian16(value.substr(i, 2))) {
      case svcKey::alpn:
      case svcKey::noDefaultAlpn:
      case svcKey::port:
      case svcKey::ipv4Hint:
      case svcKey::ipv6Hint:
      case svcKey::dohPath:
        break;
      default:
        return false;
    }
  }
  return true;
}

// The addresses of a hint value, each `size` bytes; none when the value is no whole number of
// them.
std::optional<std::vector<std::string>> hintAddresses(std::string_view value, std::size_t size) {
  if (value.empty() || value.size() % size != 0) return std::nullopt;
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < value.size(); i += size)
    addresses.emplace_back(value.substr(i, size));
  return addresses;
}

void addProtocol(std::vector<EncryptedDns>& protocols, EncryptedDns protocol) {
  if (std::find(protocols.begin(), protocols.end(), protocol) == protocols.end())
    protocols.push_back(protocol);
}

// The protocols the alpn ids name; DNS over HTTPS only with a path (RFC 9461).
std::vector<EncryptedDns> protocolsOf(const std::vector<std::string_view>& ids, bool hasPath) {
  std::vector<EncryptedDns> protocols;
  for (std::string_view id : ids) {
    if (id == "dot") addProtocol(protocols, EncryptedDns::tls);
    if ((id == "h2" || id == "h3") && hasPath) addProtocol(protocols, EncryptedDns::https);
    if (id == "doq") addProtocol(protocols, EncryptedDns::quic);
  }
  return protocols;
}

// Reads one parameter into `designation`; false when its value cannot be read.
bool readParam(const ServiceBinding::Param& param, Designation& designation,
               std::vector<std::string_view>& alpn) {
  switch (param.key) {
    case svcKey::mandatory:
      return mandatoryUnderstood(param.value);
    case svcKey::alpn: {
      auto ids = alpnIds(param.value);
      if (!ids || ids->empty()) return false;
      alpn = std::move(*ids);
      return true;
    }
    case svcKey::port:
      if (param.value.size() != 2) return false;
      designation.port = bigEndian16(param.value);
      return true;
    case svcKey::ipv4Hint:
    case svcKey::ipv6Hint: {
      auto addresses = hintAddresses(param.value, param.key == svcKey::ipv4Hint ? 4 : 16);
      if (!addresses) return false;
      designation.addressHints.insert(designation.addressHints.end(), addresses->begin(),
                                      addresses->end());
      return true;
    }
    case svcKey::dohPath:
      // A relative URI template, as RFC 9461 has it.
      if (!param.value.starts_with('/')) return false;
      designation.dohPath = param.value;
      return true;
    default:
      return true;  // a key not read here, which no mandatory key needs
  }
}

std::optional<Designation> designationOf(const ServiceBinding& binding) {
  if (binding.priority == 0 || binding.target.empty())
    return std::nullopt;
  Designation designation;
  designation.target = binding.target;
  std::vector<std::string_view> alpn;
  for (const auto& param : binding.params) {
    if (!readParam(param, designation, alpn)) return std::nullopt;
  }
  designation.protocols = protocolsOf(alpn, !designation.dohPath.empty());
  if (designation.protocols.empty()) return std::nullopt;
  if (std::find(designation.protocols.begin(), designation.protocols.end(),
                EncryptedDns::https) == designation.protocols.end())
    designation.dohPath.clear();
  return designation;
}

// An address's bytes, 4 or 16 of them; none for text that is no address.
std::optional<std::string> addressBytes(std::string_view address) {
  if (auto v4 = kit::ipv4Bytes(address)) return std::string(v4->begin(), v4->end());
  auto groups = kit::ipv6Groups(address);
  if (!groups) return std::nullopt;
  std::string bytes;
  for (unsigned group : *groups) {
    bytes += static_cast<char>(group >> 8);
    bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

// Reachable from afar: IPv6 global unicast (2000::/3), IPv4 outside the private, shared,
// loopback, link-local and multicast ranges.
bool publicBytes(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() == 16) return (byte(0) & 0xE0) == 0x20;
  if (bytes.size() != 4) return false;
  return !(byte(0) == 0 || byte(0) == 10 || byte(0) == 127 || byte(0) >= 224 ||
           (byte(0) == 100 && (byte(1) & 0xC0) == 64) || (byte(0) == 169 && byte(1) == 254) ||
           (byte(0) == 172 && (byte(1) & 0xF0) == 16) || (byte(0) == 192 && byte(1) == 168));
}

std::vector<std::string> sortedServers(std::vector<std::string> servers) {
  std::sort(servers.begin(), servers.end());
  return servers;
}

}  // namespace

DnsQuestion designationQuestion() {
  return {std::string(designationName), DnsType::svcb};
}

std::vector<Designation> designationsOf(const DnsAnswer& answer) {
  std::vector<const ServiceBinding*> bindings;
  for (const auto& binding : answer.bindings) bindings.push_back(&binding);
  std::stable_sort(bindings.begin(), bindings.end(),
                   [](const auto* a, const auto* b) { return a->priority < b->priority; });
  std::vector<Designation> designations;
  for (const auto* binding : bindings) {
    if (auto designation = designationOf(*binding)) designations.push_back(std::move(*designation));
  }
  return designations;
}

bool passedOn(std::string_view server, const std::vector<Designation>& designations) {
  const auto own = addressBytes(server.substr(0, server.find('%')));
  if (!own || publicBytes(*own) || designations.empty()) return false;
  return std::all_of(designations.begin(), designations.end(), [&own](const Designation& d) {
    return !d.addressHints.empty() &&
           std::all_of(d.addressHints.begin(), d.addressHints.end(),
                       [&own](const std::string& hint) { return hint != *own && publicBytes(hint); });
  });
}

std::vector<std::string> designationServers(const std::vector<ConfiguredResolver>& configured) {
  std::vector<std::string> servers;
  for (const auto& resolver : configured) {
    if (isResolvedStub(resolver.address)) continue;
    std::string server = resolver.address + (resolver.zone.empty() ? "" : "%" + resolver.zone);
    if (std::find(servers.begin(), servers.end(), server) == servers.end())
      servers.push_back(std::move(server));
  }
  return servers;
}

bool designationsDue(const std::optional<DesignationsAsked>& last,
                     const std::vector<std::string>& servers,
                     std::chrono::steady_clock::time_point now) {
  return !last || sortedServers(last->servers) != sortedServers(servers) ||
         now - last->at >= designationInterval;
}

DesignationMemory::DesignationMemory(Ask ask) : ask_(std::move(ask)) {}

void DesignationMemory::takeAnswered(std::chrono::steady_clock::time_point waitUntil) {
  for (auto pending = pending_.begin(); pending != pending_.end();) {
    if (pending->answer.wait_until(waitUntil) != std::future_status::ready) {
      ++pending;
      continue;
    }
    auto designations = designationsOf(pending->answer.get());
    if (designations.empty())
      found_.erase(pending->server);
    else
      found_.insert_or_assign(pending->server, std::move(designations));
    pending = pending_.erase(pending);
  }
}

void DesignationMemory::start(const std::vector<std::string>& servers,
                              std::chrono::steady_clock::time_point now) {
  kit::MutexLock lock(mu_);
  takeAnswered({});  // waiting for none
  if (!designationsDue(asked_, servers, now)) return;
  asked_ = DesignationsAsked{servers, now};
  for (const auto& server : servers) {
    const bool asking = std::any_of(pending_.begin(), pending_.end(),
                                    [&server](const Pending& p) { return p.server == server; });
    if (!asking) pending_.push_back({server, std::async(std::launch::async, ask_, server)});
  }
}

std::vector<DesignatedResolver> DesignationMemory::known(
    const std::vector<std::string>& servers, std::chrono::steady_clock::time_point waitUntil) {
  kit::MutexLock lock(mu_);
  takeAnswered(waitUntil);
  std::vector<DesignatedResolver> known;
  for (const auto& server : servers) {
    const auto found = found_.find(server);
    if (found != found_.end())
      known.push_back({server, found->second, passedOn(server, found->second)});
  }
  return known;
}

}  // namespace dnslens
