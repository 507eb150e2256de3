#include "dns/channels.h"

#include <chrono>

#include "dns/event_loop.h"

namespace dnslens {
namespace {

// Names that no server address can be.
constexpr const char* systemChannelName = "system";
constexpr const char* patientChannelName = "system, patient";

// A validating resolver that refuses a broken chain within this long has refused it.
constexpr std::chrono::seconds patientDeadline{5};
// A server probed directly that answers within this long has answered.
constexpr std::chrono::seconds directDeadline{3};

}  // namespace

DnsChannels::DnsChannels(std::string resolvConf)
    : resolvConf_(std::move(resolvConf)), loop_(std::make_unique<DnsEventLoop>()) {}

DnsChannels::~DnsChannels() = default;

DnsClient& DnsChannels::made(const std::string& key, DnsClientOptions options) {
  auto& client = byKey_[key];
  options.resolvConf = resolvConf_;
  if (!client) client = std::make_unique<DnsClient>(*loop_, options);
  return *client;
}

DnsClient& DnsChannels::system() {
  kit::MutexLock lock(mu_);
  return made(systemChannelName, {});
}

// One try each, of the whole deadline: a second try would be shortened by c-ares to a
// multiple of the server's recent answers.
DnsClient& DnsChannels::patientSystem() {
  kit::MutexLock lock(mu_);
  return made(patientChannelName, {"", patientDeadline, 1, true});
}

DnsClient& DnsChannels::direct(const std::string& server) {
  kit::MutexLock lock(mu_);
  return made(server, {server, directDeadline, 1, true});
}

}  // namespace dnslens
