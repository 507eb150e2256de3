#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/core/mutex.h"
#include "operators/lru_map.h"
#include "operators/origin.h"

namespace dnslens {

// What is known of each address's operator for the run, for the operatorCacheLimit addresses
// claimed or recorded most recently. Safe from any thread.
class OperatorCache {
 public:
  enum class State { pending, known, failed };
  struct Entry {
    State state = State::pending;
    std::vector<AsOperator> networks;  // when known
  };

  // The addresses of `addresses` not known yet and not being looked up (new, or failed
  // before), now marked pending: the caller looks them up and records each.
  std::vector<std::string> claim(const std::vector<std::string>& addresses) EXCLUDES(mu_);
  void record(const std::string& address, std::optional<std::vector<AsOperator>> networks)
      EXCLUDES(mu_);
  // None for an address never claimed, or forgotten since.
  std::optional<Entry> find(const std::string& address) const EXCLUDES(mu_);

 private:
  mutable kit::Mutex mu_;
  LruMap<std::string, Entry> entries_ GUARDED_BY(mu_){operatorCacheLimit};
};

}  // namespace dnslens
