/*
 * Maps each kind of DNS failure to its wording, with shared constants for timeouts and missing
 * names and the answer's code spelled out where the kind alone says too little.
 */
#include "app/dns_text.h"

#include "probe/resolver.h"

namespace dnslens {

std::optional<std::string> failureText(const DnsAnswer& answer) {
  switch (answer.failure) {
    case DnsFailure::none:
      return std::nullopt;
    case DnsFailure::timeout:
      return reasonTimeout;
    case DnsFailure::serverFailure:
      return "server failure";
    case DnsFailure::refused:
      return "query refused";
    case DnsFailure::connectionRefused:
      return "connection refused";
    case DnsFailure::noSuchName:
      return reasonNoSuchHost;
    case DnsFailure::noRecords:
      return "no answer";
    case DnsFailure::otherRcode:
      // `code` is read as a DNS response code here, but as a status in the two cases below.
      return "server answered " + rcodeName(answer.code);
    case DnsFailure::otherStatus:
      return statusText(answer.code);
    case DnsFailure::notStarted:
      return "DNS client: " + statusText(answer.code);
  }
  return std::nullopt;
}

}  // namespace dnslens
