#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/deadline.h"
#include "kit/core/mutex.h"
#include "operators/lookup.h"
#include "operators/lru_map.h"
#include "operators/origin.h"

namespace dnslens {

// What is known of each address's operator, for the operatorCacheLimit addresses claimed or
// recorded most recently. A known entry expires by its lookup's TTL, capped at
// operatorEntryLifetimeLimit; an expired one counts as unknown. Safe from any thread.
class OperatorCache {
 public:
  using Clock = std::function<kit::MonoClock::time_point()>;
  enum class State { pending, known, failed };
  struct Entry {
    State state = State::pending;
    std::vector<AsOperator> networks;      // when known
    kit::MonoClock::time_point expires{};  // when known
  };

  // `now` tells the time; tests give a clock of their own.
  explicit OperatorCache(Clock now = [] { return kit::MonoClock::now(); });

  // The addresses of `addresses` not known yet and not being looked up (new, failed before,
  // or expired), now marked pending: the caller looks them up and records each.
  std::vector<std::string> claim(const std::vector<std::string>& addresses) EXCLUDES(mu_);
  void record(const std::string& address, std::optional<KnownOperators> found) EXCLUDES(mu_);
  // None for an address never claimed, or forgotten since. An expired entry is as it was
  // recorded, for what is shown until it is looked up again.
  std::optional<Entry> find(const std::string& address) const EXCLUDES(mu_);
  // The networks of `address` while they are known and not expired.
  std::optional<std::vector<AsOperator>> freshNetworks(const std::string& address) const
      EXCLUDES(mu_);

 private:
  bool unknown(const Entry* entry) const;

  const Clock now_;
  mutable kit::Mutex mu_;
  LruMap<std::string, Entry> entries_ GUARDED_BY(mu_){operatorCacheLimit};
};

}  // namespace dnslens
