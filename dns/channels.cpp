#include "dns/channels.h"

#include <chrono>

namespace dnslens {
namespace {

// Names that no server address can be.
constexpr const char* systemChannelName = "system";
constexpr const char* patientChannelName = "system, patient";

// Each try of the patient channel waits this long, twice.
constexpr std::chrono::seconds patientTryTimeout{3};

}  // namespace

DnsClient& DnsChannels::made(const std::string& key, const DnsClientOptions& options) {
  auto& client = byKey_[key];
  if (!client) client = std::make_unique<DnsClient>(options);
  return *client;
}

DnsClient& DnsChannels::system() {
  kit::MutexLock lock(mu_);
  return made(systemChannelName, {});
}

DnsClient& DnsChannels::patientSystem() {
  kit::MutexLock lock(mu_);
  return made(patientChannelName, {"", patientTryTimeout, 2});
}

DnsClient& DnsChannels::direct(const std::string& server) {
  kit::MutexLock lock(mu_);
  return made(server, {server});
}

}  // namespace dnslens
