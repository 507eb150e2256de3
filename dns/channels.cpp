#include "dns/channels.h"

#include <chrono>

namespace dnslens {
namespace {

// Keys that no server address can be.
constexpr const char* systemKey = "system";
constexpr const char* patientKey = "system, patient";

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
  return made(systemKey, {});
}

DnsClient& DnsChannels::patientSystem() {
  kit::MutexLock lock(mu_);
  return made(patientKey, {"", patientTryTimeout, 2});
}

DnsClient& DnsChannels::direct(const std::string& server) {
  kit::MutexLock lock(mu_);
  return made(server, {server});
}

}  // namespace dnslens
