#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dns/client.h"

namespace dnslens {

// Answers as the DNS client gives them, for checks fed by fakes.

inline DnsAnswer addresses(std::vector<std::string> a) {
  DnsAnswer answer;
  answer.addresses = std::move(a);
  answer.definite = true;
  return answer;
}

// The address a name resolved to; `authenticated`: with the AD flag.
inline DnsAnswer resolvedTo(std::string address, bool authenticated = false) {
  DnsAnswer answer = addresses({std::move(address)});
  answer.authenticated = authenticated;
  return answer;
}

// TXT records, each its strings apart.
inline DnsAnswer records(std::vector<std::vector<std::string>> r) {
  DnsAnswer answer;
  answer.records = std::move(r);
  answer.definite = true;
  return answer;
}

inline DnsAnswer failed(DnsFailure why, bool definite = false) {
  DnsAnswer answer;
  answer.failure = why;
  answer.definite = definite;
  return answer;
}

}  // namespace dnslens
