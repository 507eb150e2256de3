#include "probe/resolv_conf.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "kit/core/distinct_list.h"
#include "kit/core/files.h"
#include "probe/nameservers.h"

namespace dnslens {
namespace {

constexpr std::size_t glibcServerLimit = 3;  // glibc's MAXNS
constexpr std::string_view keyword = "nameserver";
constexpr std::string_view blanks = " \t";  // glibc separates tokens by these alone

std::string inetText(int family, const void* address) {
  char text[INET6_ADDRSTRLEN] = {};
  return inet_ntop(family, address, text, sizeof text) ? text : "";
}

// inet_aton allows white space after the address; glibc's resolver does not. Letting
// through only the characters of its number forms leaves nothing after the address.
std::optional<std::string> ipv4Text(const std::string& token) {
  in_addr address{};
  if (token.empty() || token.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string::npos ||
      inet_aton(token.c_str(), &address) == 0) {
    return std::nullopt;
  }
  return inetText(AF_INET, &address);
}

// Whether `zone` can name an interface: the kernel takes at most IFNAMSIZ - 1 bytes, and of
// those we take printable ones, without the '/' and ':' it refuses and the '%' of its name
// patterns. A numeric scope id is digits, which this takes too.
bool interfaceName(std::string_view zone) {
  constexpr std::size_t longest = 15;
  return !zone.empty() && zone.size() <= longest &&
         std::all_of(zone.begin(), zone.end(), [](char ch) {
           return ch > ' ' && ch < 0x7F && ch != '/' && ch != ':' && ch != '%';
         });
}

std::optional<std::string> ipv6Text(const std::string& token) {
  const std::size_t zoneAt = token.find('%');
  const std::string bare = token.substr(0, zoneAt);
  in6_addr address{};
  if (bare.empty() || inet_pton(AF_INET6, bare.c_str(), &address) != 1) return std::nullopt;
  std::string text = inetText(AF_INET6, &address);
  // glibc ignores a scope it cannot use and keeps the server, unscoped: so does this.
  const std::string_view zone =
      zoneAt == std::string::npos ? std::string_view{} : std::string_view(token).substr(zoneAt + 1);
  if (interfaceName(zone)) text += "%" + std::string(zone);
  return text;
}

// The server of one line, or none when glibc would skip the line.
std::optional<std::string> nameserverOf(std::string_view line) {
  line = line.substr(0, line.find('\0'));  // glibc reads each line as a C string
  if (!line.starts_with(keyword) || line.size() == keyword.size() ||
      blanks.find(line[keyword.size()]) == std::string_view::npos) {
    return std::nullopt;
  }
  line.remove_prefix(keyword.size());
  line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
  const std::string token(line.substr(0, line.find_first_of(blanks)));
  if (auto v4 = ipv4Text(token)) return v4;
  return ipv6Text(token);
}

}  // namespace

std::vector<std::string> parseResolvConf(std::string_view text) {
  std::vector<std::string> accepted;
  while (!text.empty() && accepted.size() < glibcServerLimit) {
    const std::size_t lineEnd = std::min(text.find('\n'), text.size());
    if (auto server = nameserverOf(text.substr(0, lineEnd))) accepted.push_back(std::move(*server));
    text.remove_prefix(std::min(lineEnd + 1, text.size()));
  }
  kit::DistinctList servers;
  for (std::string& server : accepted) servers.add(std::move(server));
  return servers.take();
}

std::optional<std::string> readResolvConf(const std::string& path) {
  const kit::FileRead read = kit::readRegularFile(path, resolvConfReadLimit);
  const auto* content = std::get_if<kit::FileContent>(&read);
  if (!content) return std::nullopt;
  if (content->whole) return content->bytes;
  // The line the limit cut through is not read at all, as if the file ended before it.
  return content->bytes.substr(0, content->bytes.rfind('\n') + 1);
}

std::vector<std::string> resolvConfNameservers(const ResolvConfPaths& paths) {
  const auto serversIn = [](const std::string& path) {
    const std::optional<std::string> text = readResolvConf(path);
    return text ? parseResolvConf(*text) : std::vector<std::string>{};
  };
  std::vector<std::string> servers = serversIn(paths.system);
  const bool onlyStub =
      !servers.empty() && std::all_of(servers.begin(), servers.end(), [](const std::string& s) {
        return s == "127.0.0.53" || s == "127.0.0.54";  // resolved's stub and its proxy
      });
  if (!onlyStub) return servers;
  std::vector<std::string> upstream = serversIn(paths.resolvedUpstream);
  if (upstream.empty()) return servers;
  for (std::string& server : upstream) server += viaResolvedNote;
  return upstream;
}

}  // namespace dnslens
