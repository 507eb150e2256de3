#include "operators/cache.h"

namespace dnslens {

std::vector<std::string> OperatorCache::claim(const std::vector<std::string>& addresses) {
  kit::MutexLock lock(mu_);
  std::vector<std::string> claimed;
  for (const auto& address : addresses) {
    const Entry* entry = entries_.find(address);
    if (entry == nullptr || entry->state == State::failed) {
      entries_.put(address, Entry{});
      claimed.push_back(address);
    }
  }
  return claimed;
}

void OperatorCache::record(const std::string& address,
                           std::optional<std::vector<AsOperator>> networks) {
  kit::MutexLock lock(mu_);
  entries_.put(address,
               networks ? Entry{State::known, std::move(*networks)} : Entry{State::failed, {}});
}

std::optional<OperatorCache::Entry> OperatorCache::find(const std::string& address) const {
  kit::MutexLock lock(mu_);
  const Entry* entry = entries_.peek(address);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

}  // namespace dnslens
