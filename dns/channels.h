#pragma once

#include <map>
#include <memory>
#include <string>

#include "dns/client.h"
#include "kit/core/mutex.h"

namespace dnslens {

// Every DNS channel the program asks through, made here and nowhere else: which servers, how
// long a question may take, and the one event loop that drives them all. Each is made at its
// first use and kept for the run. Safe from any thread.
class DnsChannels {
 public:
  // `resolvConf`: where the system's resolvers are read from; empty for the platform's own
  // place.
  explicit DnsChannels(std::string resolvConf = {});
  ~DnsChannels();
  DnsChannels(const DnsChannels&) = delete;
  DnsChannels& operator=(const DnsChannels&) = delete;

  // The system's configured resolvers, read again at every ask.
  DnsClient& system() EXCLUDES(mu_);
  // The same, waiting long enough for a validating resolver to give up on a broken chain of
  // signatures; its refusal is the answer.
  DnsClient& patientSystem() EXCLUDES(mu_);
  // `server` alone; its refusal is the answer.
  DnsClient& direct(const std::string& server) EXCLUDES(mu_);

 private:
  DnsClient& made(const std::string& key, DnsClientOptions options) REQUIRES(mu_);

  const std::string resolvConf_;
  const std::unique_ptr<DnsEventLoop> loop_;  // before the clients, which use it
  kit::Mutex mu_;
  std::map<std::string, std::unique_ptr<DnsClient>> byKey_ GUARDED_BY(mu_);
};

}  // namespace dnslens
