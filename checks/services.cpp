/*
 * Matches addresses to known public resolver services and judges whether an answer came from the
 * service itself. For each Identity, identityQuestion picks what to ask and identityMatches tests
 * the reply's form, so the two switches must change together. Replies are compared as the joined
 * text of each record, and one fitting record is enough.
 */
#include "checks/services.h"

#include <algorithm>
#include <cctype>

#include "kit/core/ip_address.h"

namespace dnslens {
namespace {

// A TXT record can arrive as several strings that form one text, so they are joined without a
// separator.
std::string joinedStrings(const std::vector<std::string>& strings) {
  std::string text;
  for (const auto& part : strings) text += part;
  return text;
}

bool anyRecord(const DnsAnswer& answer, const auto& accepted) {
  return std::any_of(answer.records.begin(), answer.records.end(),
                     [&](const auto& strings) { return accepted(joinedStrings(strings)); });
}

// Only the text's side is lowered, so the tail must be given in lower case. The length test comes
// first because the comparison walks the whole tail backwards and would otherwise run off the
// text.
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

bool isSiteCode(std::string_view text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char ch) {
           return std::isalpha(static_cast<unsigned char>(ch)) != 0;
         });
}

constexpr std::string_view subnetRecordHead = "edns0-client-subnet ";

// A fully qualified name may end in a dot, which is dropped first. The leading dot in each tail
// demands a label boundary: "a.on.quad9.net." passes, "aon.quad9.net" does not.
bool isQuad9Host(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return endsWith(text, ".on.quad9.net") || endsWith(text, ".rrdns.pch.net");
}

}  // namespace

// Compares spelling, not value, so an IPv6 address written in another form is not found. The
// pointer refers to the static table and stays valid.
const PublicService* serviceOf(std::string_view address) {
  for (const auto& service : publicServices) {
    if (std::find(service.addresses.begin(), service.addresses.end(), address) !=
        service.addresses.end())
      return &service;
  }
  return nullptr;
}

DnsQuestion identityQuestion(Identity identity) {
  switch (identity) {
    case Identity::google:
      return {"o-o.myaddr.l.google.com", DnsType::txt};
    case Identity::cloudflare:
      return {"id.server", DnsType::txt, DnsClass::chaos};
    case Identity::quad9:
      return {"id.server.on.quad9.net", DnsType::txt};
    case Identity::opendns:
      return {"debug.opendns.com", DnsType::txt};
  }
  return {};
}

DnsQuestion publicAddressQuestion() {
  DnsQuestion question{"whoami.cloudflare", DnsType::txt, DnsClass::chaos};
  question.recursionDesired = false;
  return question;
}

bool identityMatches(Identity identity, const DnsAnswer& answer) {
  switch (identity) {
    case Identity::google:
      return anyRecord(answer, [](const std::string& text) { return kit::isIpAddress(text); });
    case Identity::cloudflare:
      return anyRecord(answer, [](const std::string& text) { return isSiteCode(text); });
    case Identity::quad9:
      return anyRecord(answer, [](const std::string& text) { return isQuad9Host(text); });
    case Identity::opendns:
      return anyRecord(answer, [](const std::string& text) { return text.starts_with("server "); });
  }
  return false;
}

std::optional<std::string> identitySubnet(const DnsAnswer& answer) {
  for (const auto& strings : answer.records) {
    const std::string text = joinedStrings(strings);
    // A record with nothing after the head is passed over, so a returned subnet is never empty.
    if (text.starts_with(subnetRecordHead) && text.size() > subnetRecordHead.size())
      return text.substr(subnetRecordHead.size());
  }
  return std::nullopt;
}

}  // namespace dnslens
