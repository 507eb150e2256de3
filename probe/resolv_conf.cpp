#include "probe/resolv_conf.h"

#include <algorithm>

namespace dnslens {
namespace {

constexpr std::string_view blanks = " \t\r\v\f";

// The next blank-separated token of `line`, consumed from its front; empty at the end.
std::string_view nextToken(std::string_view& line) {
  const auto start = std::min(line.find_first_not_of(blanks), line.size());
  const auto end = std::min(line.find_first_of(blanks, start), line.size());
  const std::string_view token = line.substr(start, end - start);
  line.remove_prefix(end);
  return token;
}

// The address on a nameserver line, without a comment glued to it; empty on any other line.
std::string_view nameserverAddress(std::string_view line) {
  if (nextToken(line) != "nameserver") return {};
  const std::string_view token = nextToken(line);
  return token.substr(0, token.find_first_of("#;"));
}

}  // namespace

std::vector<std::string> parseResolvConf(std::string_view text) {
  std::vector<std::string> servers;
  while (!text.empty()) {
    const auto lineEnd = std::min(text.find('\n'), text.size());
    const std::string_view address = nameserverAddress(text.substr(0, lineEnd));
    text.remove_prefix(std::min(lineEnd + 1, text.size()));
    if (!address.empty() && std::find(servers.begin(), servers.end(), address) == servers.end()) {
      servers.emplace_back(address);
    }
  }
  return servers;
}

}  // namespace dnslens
