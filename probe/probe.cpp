#include "probe/probe.h"

#include <algorithm>

#include "probe/nameservers.h"

namespace dnslens {
namespace {

constexpr kit::Nanos reverseTimeout = std::chrono::seconds(3);

std::vector<std::string> distinctSorted(std::vector<std::string> addrs) {
  std::sort(addrs.begin(), addrs.end());  // std::string orders byte-wise, not numerically
  addrs.erase(std::unique(addrs.begin(), addrs.end()), addrs.end());
  return addrs;
}

// The first name, less one trailing dot; none when the lookup failed, even with names.
std::optional<std::string> firstName(AddrLookup lookup) {
  if (lookup.err || lookup.names.empty()) return std::nullopt;
  std::string name = std::move(lookup.names.front());
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

probeResult performLookup(const kit::Deadline& parent, Resolver& resolver,
                          const NameserverSource& nameservers) {
  probeResult result;
  result.startedAt = std::chrono::system_clock::now();

  const auto queryStart = kit::MonoClock::now();
  HostLookup forward = resolver.lookupHost(probeName, parent);
  result.queryDuration = kit::MonoClock::now() - queryStart;

  if (forward.err) {
    result.err = std::string("lookup ") + probeName + ": " + *forward.err;
  } else {
    result.ips = distinctSorted(std::move(forward.addrs));
  }
  // One at a time, each bounded by the caller's deadline as well as its own.
  for (const std::string& ip : result.ips) {
    const kit::Deadline reverseDeadline = parent.child(reverseTimeout);
    if (auto name = firstName(resolver.lookupAddr(ip, reverseDeadline))) {
      result.ptrNames.emplace(ip, std::move(*name));
    }
  }
  result.configured = nameservers();
  return result;
}

probeResult performLookup(const kit::Deadline& parent) {
  const std::unique_ptr<Resolver> resolver = newSystemResolver();
  return performLookup(parent, *resolver, configuredNameservers);
}

}  // namespace dnslens
