#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/latest_worker.h"
#include "probe/operator.h"

namespace dnslens {

inline constexpr const char* changeNoticeSummary = "DNS resolver changed";

// The answering networks moved to other AS numbers between two probes whose operators were
// all known.
struct NetworkChange {
  std::vector<std::string> addresses;  // of the newer probe
  std::vector<AsOperator> now;         // distinct AS numbers, ascending
  std::vector<AsOperator> before;
};

// "Now: <operators> at <addresses>" and "Before: <operators>", on two lines.
std::string changeNoticeBody(const NetworkChange& change);

// What is known of the operators of the addresses that probes returned, and whether the set
// of operating networks changed. It runs no lookup and owns no thread: whoever looks up
// claims a probe's addresses, records each answer, then asks what changed. One caller at a
// time drives it; find is safe from any thread.
class OperatorTracker {
 public:
  // The addresses of a probe to look up now: neither known nor being looked up (new, or
  // failed before).
  std::vector<std::string> claim(const std::vector<std::string>& addresses) {
    return cache_.claim(addresses);
  }
  void record(const std::string& address, std::optional<std::vector<AsOperator>> networks) {
    cache_.record(address, std::move(networks));
  }
  // Compares a probe whose addresses have all been recorded with the last one whose operators
  // were all known; nothing while one of its own is not known.
  std::optional<NetworkChange> changeAfter(const std::vector<std::string>& addresses);
  std::optional<OperatorCache::Entry> find(const std::string& address) const {
    return cache_.find(address);
  }

 private:
  OperatorCache cache_;
  std::optional<std::vector<AsOperator>> lastNetworks_;
};

// Looks up who operates the addresses of successful probes on a worker thread, so that no
// cycle waits for it, and reports when the set of operating networks changes. Lookups that
// failed are tried again when a probe returns the address again.
class OperatorWatch {
 public:
  using Lookup = std::function<std::optional<std::vector<AsOperator>>(const std::string&)>;
  // `learned` runs after each batch that looked something up; `changed` after one that moved
  // the networks. Both on the watch's thread.
  OperatorWatch(Lookup lookup, std::function<void()> learned,
                std::function<void(const NetworkChange&)> changed);

  // Hands over a successful probe's addresses without waiting. A batch not started yet is
  // replaced by a newer one. Safe from any thread.
  void submit(std::vector<std::string> addresses);
  // What is known of `address`. Safe from any thread.
  std::optional<OperatorCache::Entry> find(const std::string& address) const {
    return tracker_.find(address);
  }

 private:
  void settle(const std::vector<std::string>& addresses);

  Lookup lookup_;
  std::function<void()> learned_;
  std::function<void(const NetworkChange&)> changed_;
  OperatorTracker tracker_;
  // Last, so that it goes first: it waits for the batch under way, which the lookups'
  // deadlines bound.
  kit::LatestWorker worker_;
};

}  // namespace dnslens
