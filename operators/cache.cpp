#include "operators/cache.h"

#include <algorithm>

namespace dnslens {

OperatorCache::OperatorCache(Clock now) : now_(std::move(now)) {}

bool OperatorCache::unknown(const Entry* entry) const {
  if (entry == nullptr || entry->state == State::failed) return true;
  return entry->state == State::known && now_() >= entry->expires;
}

std::vector<std::string> OperatorCache::claim(const std::vector<std::string>& addresses) {
  kit::MutexLock lock(mu_);
  std::vector<std::string> claimed;
  for (const auto& address : addresses) {
    if (unknown(entries_.find(address))) {
      entries_.put(address, Entry{});
      claimed.push_back(address);
    }
  }
  return claimed;
}

void OperatorCache::record(const std::string& address, std::optional<KnownOperators> found) {
  Entry entry{State::failed, {}, {}};
  if (found) {
    const auto lifetime =
        std::clamp(found->ttl, std::chrono::seconds(0), operatorEntryLifetimeLimit);
    entry = {State::known, std::move(found->networks), now_() + lifetime};
  }
  kit::MutexLock lock(mu_);
  entries_.put(address, std::move(entry));
}

std::optional<OperatorCache::Entry> OperatorCache::find(const std::string& address) const {
  kit::MutexLock lock(mu_);
  const Entry* entry = entries_.peek(address);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

std::optional<std::vector<AsOperator>> OperatorCache::freshNetworks(
    const std::string& address) const {
  kit::MutexLock lock(mu_);
  const Entry* entry = entries_.peek(address);
  if (entry == nullptr || entry->state != State::known || unknown(entry)) return std::nullopt;
  return entry->networks;
}

}  // namespace dnslens
