#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/mutex.h"
#include "probe/operator.h"

namespace dnslens {

inline constexpr const char* changeNoticeSummary = "DNS resolver changed";

// The answering networks moved to other AS numbers between two probes whose operators were
// all known.
struct networkChange {
  std::vector<std::string> addresses;  // of the newer probe
  std::vector<asOperator> now;         // distinct AS numbers, ascending
  std::vector<asOperator> before;
};

// "Now: <operators> at <addresses>" and "Before: <operators>", on two lines.
std::string changeNoticeBody(const networkChange& change);

// Looks up who operates the addresses of successful probes, on a thread of its own, so that
// no cycle waits for it, and reports when the set of operating networks changes. Lookups
// that failed are tried again when a probe returns the address again.
class OperatorWatch {
 public:
  using Lookup = std::function<std::optional<std::vector<asOperator>>(const std::string&)>;
  // `learned` runs after each batch that looked something up; `changed` after one that moved
  // the networks.
  // Both on the watch's thread.
  OperatorWatch(Lookup lookup, std::function<void()> learned,
                std::function<void(const networkChange&)> changed);
  // Waits for the batch under way, which its deadlines bound.
  ~OperatorWatch();
  OperatorWatch(const OperatorWatch&) = delete;
  OperatorWatch& operator=(const OperatorWatch&) = delete;

  // Hands over a successful probe's addresses without waiting. A batch not started yet is
  // replaced by a newer one. Safe from any thread.
  void submit(std::vector<std::string> addresses) EXCLUDES(mu_);
  // What is known of `address`. Safe from any thread.
  std::optional<OperatorCache::Entry> find(const std::string& address) const {
    return cache_.find(address);
  }
  // One batch: looks up what is not known of `addresses` and compares the networks with the
  // last probe whose operators were all known. The watch's thread runs it; tests call it.
  void settle(const std::vector<std::string>& addresses);

 private:
  void serve() EXCLUDES(mu_);
  Lookup lookup_;
  std::function<void()> learned_;
  std::function<void(const networkChange&)> changed_;
  OperatorCache cache_;
  std::optional<std::vector<asOperator>> lastNetworks_;  // settle's own
  kit::Mutex mu_;
  kit::CondVar submitted_;
  std::optional<std::vector<std::string>> next_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace dnslens
