#include "app/operator_watch.h"

#include <algorithm>

#include "app/cycle_text.h"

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

}  // namespace

std::string changeNoticeBody(const NetworkChange& change) {
  return "Now: " + operatorText(change.now) + " at " + joined(change.addresses, ", ") +
         "\nBefore: " + operatorText(change.before);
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
  worker_.submit([this, addresses = std::move(addresses)] { settle(addresses); });
}

void OperatorWatch::settle(const std::vector<std::string>& addresses) {
  const std::vector<std::string> unknown = tracker_.claim(addresses);
  for (const auto& address : unknown) tracker_.record(address, lookup_(address));
  if (!unknown.empty()) learned_();
  if (const auto change = tracker_.changeAfter(addresses)) changed_(*change);
}

}  // namespace dnslens
