#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <array>
#include <cstring>
#include <span>

#include "probe/operator.h"
#include "probe/resolver.h"
#include "probe/txt_query.h"

namespace dnslens {
namespace {

// The reasons res_nquery leaves in h_errno of its own state.
std::string queryReason(int herrno) {
  switch (herrno) {
    case HOST_NOT_FOUND:
    case NO_DATA:
      return reasonNoSuchHost;
    case TRY_AGAIN:
      return "server failure";
    default:
      return "no recovery";
  }
}

TxtLookup parseAnswer(const unsigned char* answer, int length) {
  ns_msg message;
  if (ns_initparse(answer, length, &message) != 0) return {{}, "malformed answer"};
  TxtLookup out;
  for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
    ns_rr record;
    if (ns_parserr(&message, ns_s_an, i, &record) != 0) return {{}, "malformed answer"};
    if (ns_rr_type(record) != ns_t_txt || ns_rr_class(record) != ns_c_in) continue;
    const std::span<const unsigned char> rdata(ns_rr_rdata(record),
                                               static_cast<std::size_t>(ns_rr_rdlen(record)));
    if (auto text = joinedCharacterStrings(rdata)) out.texts.push_back(std::move(*text));
  }
  return out;
}

}  // namespace

// A resolver state of its own per call: res_nquery is thread-safe only so.
TxtLookup queryTxtNow(const std::string& name) {
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return {{}, "cannot read the resolver configuration"};
  std::array<unsigned char, 4096> answer{};
  const int length =
      res_nquery(&state, name.c_str(), ns_c_in, ns_t_txt, answer.data(), answer.size());
  TxtLookup out = length < 0 ? TxtLookup{{}, queryReason(state.res_h_errno)}
                             : parseAnswer(answer.data(), length);
  res_nclose(&state);
  return out;
}

}  // namespace dnslens
