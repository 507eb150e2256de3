#pragma once

// Replies of the tests' local DNS responders, built with c-ares's record API; the sockets
// around them are each suite's own.

#include <ares.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dnslens::testing {

struct DnsQuestionSeen {
  unsigned short id = 0;
  std::string name;
  ares_dns_rec_type_t type = ARES_REC_TYPE_TXT;
  ares_dns_class_t dnsClass = ARES_CLASS_IN;
  bool dnssecOk = false;  // the OPT record's DO bit
  bool recursionDesired = false;  // the RD flag
};

// What a responder answers a question with: TXT records (each its strings) of the question's
// class under `rcode`, or nothing at all; an address question gets `addresses` of its family
// instead.
struct DnsReplyPlan {
  ares_dns_rcode_t rcode = ARES_RCODE_NOERROR;
  std::vector<std::vector<std::string>> records;
  bool silent = false;
  std::vector<std::string> addresses{};
  // Sets the AD flag when the question asked for DNSSEC records, as a validating resolver
  // does for a signed name.
  bool authenticated = false;
  // Over UDP the reply goes out this long after the question, as a resolver slow to give up
  // on a name sends it; others are answered meanwhile.
  std::chrono::milliseconds delay{0};
  // A PTR question gets these names.
  std::vector<std::string> names{};
};

// The question of a query message; none for one that does not parse.
inline std::optional<DnsQuestionSeen> dnsQuestion(const unsigned char* data, std::size_t size) {
  ares_dns_record_t* query = nullptr;
  if (ares_dns_parse(data, size, 0, &query) != ARES_SUCCESS) return std::nullopt;
  DnsQuestionSeen seen;
  const char* name = nullptr;
  const bool asked =
      ares_dns_record_query_cnt(query) == 1 &&
      ares_dns_record_query_get(query, 0, &name, &seen.type, &seen.dnsClass) == ARES_SUCCESS;
  if (asked) {
    seen.id = ares_dns_record_get_id(query);
    seen.recursionDesired = (ares_dns_record_get_flags(query) & ARES_FLAG_RD) != 0;
    seen.name = name;
    for (std::size_t i = 0; i < ares_dns_record_rr_cnt(query, ARES_SECTION_ADDITIONAL); ++i) {
      const ares_dns_rr_t* rr = ares_dns_record_rr_get_const(query, ARES_SECTION_ADDITIONAL, i);
      if (ares_dns_rr_get_type(rr) == ARES_REC_TYPE_OPT)
        seen.dnssecOk = (ares_dns_rr_get_u16(rr, ARES_RR_OPT_FLAGS) & 0x8000) != 0;
    }
  }
  ares_dns_record_destroy(query);
  if (!asked) return std::nullopt;
  return seen;
}

// The reply message; `truncated` leaves the records out and sets TC, as a server does over
// UDP when they do not fit.
inline std::vector<unsigned char> dnsReply(const DnsQuestionSeen& question,
                                           const DnsReplyPlan& plan, bool truncated = false) {
  ares_dns_record_t* reply = nullptr;
  const unsigned short flags = ARES_FLAG_QR | ARES_FLAG_RD | ARES_FLAG_RA |
                               (truncated ? ARES_FLAG_TC : 0) |
                               (plan.authenticated && question.dnssecOk ? ARES_FLAG_AD : 0);
  ares_dns_record_create(&reply, question.id, flags, ARES_OPCODE_QUERY, plan.rcode);
  ares_dns_record_query_add(reply, question.name.c_str(), question.type, question.dnsClass);
  for (const auto& strings : truncated ? decltype(plan.records){} : plan.records) {
    ares_dns_rr_t* rr = nullptr;
    ares_dns_record_rr_add(&rr, reply, ARES_SECTION_ANSWER, question.name.c_str(),
                           ARES_REC_TYPE_TXT, question.dnsClass, 60);
    for (const auto& s : strings) {
      ares_dns_rr_add_abin(rr, ARES_RR_TXT_DATA, reinterpret_cast<const unsigned char*>(s.data()),
                           s.size());
    }
  }
  const bool v4 = question.type == ARES_REC_TYPE_A;
  const bool asksAddress = v4 || question.type == ARES_REC_TYPE_AAAA;
  for (const auto& address :
       truncated || !asksAddress ? decltype(plan.addresses){} : plan.addresses) {
    if ((address.find(':') == std::string::npos) != v4) continue;
    ares_dns_rr_t* rr = nullptr;
    ares_dns_record_rr_add(&rr, reply, ARES_SECTION_ANSWER, question.name.c_str(), question.type,
                           question.dnsClass, 60);
    if (v4) {
      in_addr bytes{};
      ares_inet_pton(AF_INET, address.c_str(), &bytes);
      ares_dns_rr_set_addr(rr, ARES_RR_A_ADDR, &bytes);
    } else {
      ares_in6_addr bytes{};
      ares_inet_pton(AF_INET6, address.c_str(), &bytes);
      ares_dns_rr_set_addr6(rr, ARES_RR_AAAA_ADDR, &bytes);
    }
  }
  for (const auto& name : truncated || question.type != ARES_REC_TYPE_PTR
                              ? decltype(plan.names){}
                              : plan.names) {
    ares_dns_rr_t* rr = nullptr;
    ares_dns_record_rr_add(&rr, reply, ARES_SECTION_ANSWER, question.name.c_str(),
                           ARES_REC_TYPE_PTR, question.dnsClass, 60);
    ares_dns_rr_set_str(rr, ARES_RR_PTR_DNAME, name.c_str());
  }
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
  ares_dns_write(reply, &bytes, &size);
  std::vector<unsigned char> out(bytes, bytes + size);
  ares_free_string(bytes);
  ares_dns_record_destroy(reply);
  return out;
}

// The largest reply over UDP to a query without EDNS.
inline constexpr std::size_t udpReplyLimit = 512;

}  // namespace dnslens::testing
