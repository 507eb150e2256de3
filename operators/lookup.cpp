#include "operators/lookup.h"

namespace dnslens {
namespace {

// The first TXT record of `got` that `parse` accepts, its strings joined: a record longer
// than 255 bytes comes split into several.
template <typename Parse>
auto firstParsed(const DnsAnswer& got, Parse parse) -> decltype(parse(std::string_view{})) {
  if (got.failed()) return std::nullopt;
  for (const auto& strings : got.records) {
    std::string text;
    for (const auto& part : strings) text += part;
    if (auto parsed = parse(text)) return parsed;
  }
  return std::nullopt;
}

std::optional<std::string> asName(std::uint32_t asn, const TxtSource& txt, AsNameCache& names) {
  if (auto known = names.find(asn)) return known;
  auto name = firstParsed(txt(asNameQueryName(asn)), parseAsNameTxt);
  if (name) names.remember(asn, *name);
  return name;
}

}  // namespace

std::optional<std::string> AsNameCache::find(std::uint32_t asn) {
  kit::MutexLock lock(mu_);
  const std::string* name = names_.find(asn);
  if (name == nullptr) return std::nullopt;
  return *name;
}

void AsNameCache::remember(std::uint32_t asn, std::string name) {
  kit::MutexLock lock(mu_);
  names_.put(asn, std::move(name));
}

std::optional<KnownOperators> lookupOperator(const std::string& address, const TxtSource& txt,
                                             AsNameCache& names) {
  const auto query = originQueryName(address);
  if (!query) return std::nullopt;
  const DnsAnswer originAnswer = txt(*query);
  const auto origin = firstParsed(originAnswer, parseOriginTxt);
  if (!origin) return std::nullopt;
  std::vector<AsOperator> networks;
  for (const std::uint32_t asn : origin->asns) {
    auto name = asName(asn, txt, names);
    if (!name) return std::nullopt;
    networks.push_back({asn, std::move(*name)});
  }
  return KnownOperators(std::move(networks), std::chrono::seconds(originAnswer.ttlSeconds));
}

}  // namespace dnslens
