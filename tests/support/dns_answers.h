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

inline DnsAnswer failed(DnsFailure why, bool definite = false) {
  DnsAnswer answer;
  answer.failure = why;
  answer.serverFailure = why == DnsFailure::serverFailure;
  answer.definite = definite;
  return answer;
}

}  // namespace dnslens
