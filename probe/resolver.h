#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/deadline.h"

namespace dnslens {

// Failure reasons the probe shows after "lookup <name>: ".
inline constexpr const char* reasonNoSuchHost = "no such host";
inline constexpr const char* reasonTimeout = "i/o timeout";
inline constexpr const char* reasonCanceled = "operation was canceled";

struct HostLookup {
  std::vector<std::string> addrs;  // address texts, any order, may repeat
  std::optional<std::string> err;  // the reason, when the lookup failed
};

struct AddrLookup {
  std::vector<std::string> names;  // absolute names, as a rule ending in "."
  std::optional<std::string> err;
};

// The operating system's stub resolver. Each call returns by its deadline at the latest
// (with reasonTimeout) even when the system call underneath is still running; an abandoned
// call never touches the caller's memory afterwards. Called from one thread at a time. An
// interface so that the probe's tests can run over a fake; newSystemResolver() is the real one.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // Addresses of both families in one lookup.
  virtual HostLookup lookupHost(const std::string& host, const kit::Deadline& deadline) = 0;
  // Reverse (pointer) names of an address text.
  virtual AddrLookup lookupAddr(const std::string& addr, const kit::Deadline& deadline) = 0;
};

// The platform's resolver with default settings.
std::unique_ptr<Resolver> newSystemResolver();

}  // namespace dnslens
