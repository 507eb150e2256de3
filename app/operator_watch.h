#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/notice_gate.h"
#include "kit/core/latest_worker.h"
#include "kit/core/mutex.h"
#include "operators/cache.h"
#include "operators/origin.h"

namespace dnslens {

// The switch of the operator lookups. Off: no address's network is asked for, by the operator
// watch or the checks.
inline constexpr const char* operatorLookupsKey = "operator_lookups";

// It comes with a change of operating network, not of address.
inline constexpr const char* changeNoticeSummary = "The network answering DNS changed";
// A notice names this many networks or addresses at most, then "and N more".
inline constexpr std::size_t noticeListLimit = 3;

// The answering networks moved to other AS numbers between two probes whose operators were
// all known.
struct NetworkChange {
  std::vector<std::string> addresses;  // of the newer probe
  std::vector<AsOperator> now;         // distinct AS numbers, ascending
  std::vector<AsOperator> before;
};

// "Now: <operators> at <addresses>" and "Before: <operators>", on two lines, each list cut
// to noticeListLimit entries.
std::string changeNoticeBody(const NetworkChange& change);

// What the network notice tells: the networks now against those it last told, or that the
// user otherwise knows of. Safe from any thread.
class NetworkNotices {
 public:
  // A probe moved the networks.
  void changed(const NetworkChange& change) EXCLUDES(mu_);
  // The networks now need no notice: the window showed them, or notices are off.
  void settle() EXCLUDES(mu_);
  // The notice of the networks now against those last told, which they then become; none
  // when the two are the same networks.
  std::optional<Notice> compose() EXCLUDES(mu_);

 private:
  kit::Mutex mu_;
  // The newest change, its `before` the networks last told.
  std::optional<NetworkChange> latest_ GUARDED_BY(mu_);
};

// What is known of the operators of the addresses that probes returned, and whether the set
// of operating networks changed. It runs no lookup and owns no thread: whoever looks up
// claims a probe's addresses, records each answer, then asks what changed. One caller at a
// time claims and compares; find and record are safe from any thread.
class OperatorTracker {
 public:
  // The addresses of a probe to look up now: neither known nor being looked up (new, or
  // failed before).
  std::vector<std::string> claim(const std::vector<std::string>& addresses) {
    return cache_.claim(addresses);
  }
  void record(const std::string& address, std::optional<KnownOperators> found) {
    cache_.record(address, std::move(found));
  }
  // Compares a probe whose addresses have all been recorded with the last one whose operators
  // were all known; nothing while one of its own is not known.
  std::optional<NetworkChange> changeAfter(const std::vector<std::string>& addresses);
  std::optional<OperatorCache::Entry> find(const std::string& address) const {
    return cache_.find(address);
  }
  std::optional<std::vector<AsOperator>> freshNetworks(const std::string& address) const {
    return cache_.freshNetworks(address);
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
  using Lookup = std::function<std::optional<KnownOperators>(const std::string&)>;
  // `learned` runs after each batch that looked something up; `changed` after one that moved
  // the networks. Both on the watch's thread.
  OperatorWatch(Lookup lookup, std::function<void()> learned,
                std::function<void(const NetworkChange&)> changed);

  // Hands over a successful probe's addresses without waiting. A batch not started yet is
  // replaced by a newer one, which looks up its addresses too. Safe from any thread.
  void submit(std::vector<std::string> addresses) EXCLUDES(mu_);
  // What is known of `address`. Safe from any thread.
  std::optional<OperatorCache::Entry> find(const std::string& address) const {
    return tracker_.find(address);
  }
  // Looks up on the caller's thread those of `addresses` that are not known, as a batch does,
  // and records failures too. For a caller that never submits: one caller at a time.
  void lookUpNow(const std::vector<std::string>& addresses);
  // The networks of `address`: those known and not expired, or else looked up now on the
  // caller's thread and kept for the window too; none when that fails. Safe from any thread.
  std::optional<std::vector<AsOperator>> networksOf(const std::string& address);

 private:
  void settle(const std::vector<std::string>& addresses) EXCLUDES(mu_);

  Lookup lookup_;
  std::function<void()> learned_;
  std::function<void(const NetworkChange&)> changed_;
  OperatorTracker tracker_;
  kit::Mutex mu_;
  // Every address handed over since the last batch started, oldest first.
  std::vector<std::string> handedOver_ GUARDED_BY(mu_);
  // Last, so that it goes first: it waits for the batch under way, which the lookups'
  // deadlines bound.
  kit::LatestWorker worker_;
};

}  // namespace dnslens
