#include "app/operator_watch.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/check_text.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

// The distinct networks of every address, by AS number; none while any is not known.
std::optional<std::vector<AsOperator>> networksOf(const OperatorCache& cache,
                                                  const std::vector<std::string>& addresses) {
  std::vector<AsOperator> networks;
  for (const auto& address : addresses) {
    const auto entry = cache.find(address);
    if (!entry || entry->state != OperatorCache::State::known) return std::nullopt;
    networks.insert(networks.end(), entry->networks.begin(), entry->networks.end());
  }
  return distinctByAsn(std::move(networks));
}

bool sameAsns(const std::vector<AsOperator>& a, const std::vector<AsOperator>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const AsOperator& x, const AsOperator& y) { return x.asn == y.asn; });
}

// The first noticeListLimit of `items` joined, then "and N more" for the rest.
std::string fewOf(const std::vector<std::string>& items, std::string_view separator) {
  if (items.size() <= noticeListLimit) return kit::joined(items, separator);
  const std::vector<std::string> named(items.begin(), items.begin() + noticeListLimit);
  return kit::joined(named, separator) + " and " + std::to_string(items.size() - noticeListLimit) +
         " more";
}

std::string fewOperators(const std::vector<AsOperator>& networks) {
  std::vector<std::string> named;
  for (const auto& network : networks) named.push_back(operatorText({network}));
  return fewOf(named, "; ");
}

}  // namespace

std::string changeNoticeBody(const NetworkChange& change) {
  return "Now: " + fewOperators(change.now) + " at " + fewOf(change.addresses, ", ") +
         "\nBefore: " + fewOperators(change.before);
}

void NetworkNotices::changed(const NetworkChange& change) {
  kit::MutexLock lock(mu_);
  if (!latest_) {
    latest_ = change;
    return;
  }
  latest_->addresses = change.addresses;
  latest_->now = change.now;
}

void NetworkNotices::settle() {
  kit::MutexLock lock(mu_);
  if (latest_) latest_->before = latest_->now;
}

std::optional<Notice> NetworkNotices::compose() {
  kit::MutexLock lock(mu_);
  if (!latest_ || sameAsns(latest_->now, latest_->before)) return std::nullopt;
  Notice notice{changeNoticeSummary, changeNoticeBody(*latest_)};
  latest_->before = latest_->now;
  return notice;
}

std::optional<NetworkChange> OperatorTracker::changeAfter(
    const std::vector<std::string>& addresses) {
  auto networks = networksOf(cache_, addresses);
  if (!networks) return std::nullopt;
  std::optional<NetworkChange> change;
  if (lastNetworks_ && !sameAsns(*lastNetworks_, *networks))
    change = NetworkChange{addresses, *networks, *lastNetworks_};
  lastNetworks_ = std::move(networks);
  return change;
}

OperatorWatch::OperatorWatch(Lookup lookup, std::function<void()> learned,
                             std::function<void(const NetworkChange&)> changed)
    : lookup_(std::move(lookup)), learned_(std::move(learned)), changed_(std::move(changed)) {}

void OperatorWatch::submit(std::vector<std::string> addresses) {
  {
    kit::MutexLock lock(mu_);
    handedOver_.insert(handedOver_.end(), addresses.begin(), addresses.end());
    // While a lookup hangs, batches pile up: keep as many as the cache would.
    if (handedOver_.size() > operatorCacheLimit)
      handedOver_.erase(handedOver_.begin(), handedOver_.end() - operatorCacheLimit);
  }
  worker_.submit([this, addresses = std::move(addresses)] { settle(addresses); });
}

std::optional<std::vector<AsOperator>> OperatorWatch::networksOf(const std::string& address) {
  if (auto fresh = tracker_.freshNetworks(address)) return fresh;
  auto found = lookup_(address);
  // A failure is left to the watch, which looks up again whatever is not known.
  if (!found) return std::nullopt;
  tracker_.record(address, found);
  learned_();
  return std::move(found->networks);
}

void OperatorWatch::lookUpNow(const std::vector<std::string>& addresses) {
  const std::vector<std::string> unknown = tracker_.claim(addresses);
  for (const auto& address : unknown) tracker_.record(address, lookup_(address));
  if (!unknown.empty()) learned_();
}

// Looks up the addresses of the batches this one replaced as well, then compares its own.
void OperatorWatch::settle(const std::vector<std::string>& addresses) {
  std::vector<std::string> handedOver;
  {
    kit::MutexLock lock(mu_);
    handedOver.swap(handedOver_);
  }
  lookUpNow(handedOver);
  if (const auto change = tracker_.changeAfter(addresses)) changed_(*change);
}

}  // namespace dnslens
