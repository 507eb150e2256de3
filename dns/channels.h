#pragma once

#include <map>
#include <memory>
#include <string>

#include "dns/client.h"
#include "kit/core/mutex.h"

namespace dnslens {

// Every DNS channel the program asks through, made here and nowhere else: which servers, how
// long each try waits. Each is made at its first use and kept for the run. Safe from any
// thread.
class DnsChannels {
 public:
  // The system's configured resolvers, followed as they change.
  DnsClient& system() EXCLUDES(mu_);
  // The same, with tries long enough for a validating resolver to give up on a broken chain
  // of signatures.
  DnsClient& patientSystem() EXCLUDES(mu_);
  // `server` alone.
  DnsClient& direct(const std::string& server) EXCLUDES(mu_);

 private:
  DnsClient& made(const std::string& key, const DnsClientOptions& options) REQUIRES(mu_);

  kit::Mutex mu_;
  std::map<std::string, std::unique_ptr<DnsClient>> byKey_ GUARDED_BY(mu_);
};

}  // namespace dnslens
