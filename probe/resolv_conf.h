#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/nameservers.h"

namespace dnslens {

// The servers glibc's resolver takes from a resolv.conf text, each once, in file order. A
// line counts only when "nameserver" starts it, followed by a blank, and the next token is
// an address on its own: IPv4 in any form inet_aton accepts, or IPv6 with an optional
// "%zone". Anything glued to the token (a comment, a CR) drops the line, and servers after
// the third accepted one are ignored, as glibc does. Addresses come in their usual text form
// (127.1 as 127.0.0.1, IPv6 compressed and lower case). A zone that could name an interface
// is kept as written; any other (empty, too long, control bytes) is dropped with the server
// kept, as glibc drops a scope it cannot use.
std::vector<std::string> parseResolvConf(std::string_view text);

// Far above any real resolv.conf; what lies beyond is ignored, so that no file can make the
// probe slow or large.
inline constexpr std::size_t resolvConfReadLimit = std::size_t{1} << 20;

// The whole lines within the first `resolvConfReadLimit` bytes of a regular file. Anything
// else (missing, unreadable, a directory, a FIFO, a device) gives none, without blocking.
std::optional<std::string> readResolvConf(const std::string& path);

struct ResolvConfPaths {
  std::string system = "/etc/resolv.conf";
  // Where systemd-resolved lists the servers it forwards to.
  std::string resolvedUpstream = "/run/systemd/resolve/resolv.conf";
};

// The servers of `paths.system`. When it names only systemd-resolved's local stub and the
// upstream file names servers, those instead, each marked as asked by systemd-resolved.
std::vector<ConfiguredResolver> resolvConfNameservers(const ResolvConfPaths& paths);

}  // namespace dnslens
