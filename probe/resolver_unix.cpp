#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

#include "probe/deadline_call.h"
#include "probe/resolver.h"

namespace dnslens {
namespace {

// errno is read on the thread that made the call, right after it.
std::string gaiReason(int code, int savedErrno) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return reasonNoSuchHost;
    case EAI_SYSTEM:
      return std::generic_category().message(savedErrno);
    default:
      return gai_strerror(code);
  }
}

std::string addressText(const sockaddr* sa) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw =
      sa->sa_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr)
          : &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
  return inet_ntop(sa->sa_family, raw, text, sizeof text) ? text : "";
}

HostLookup resolveHost(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  addrinfo* list = nullptr;
  const int code = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (code != 0) return {{}, gaiReason(code, errno)};
  HostLookup out;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) {
      out.addrs.push_back(addressText(ai->ai_addr));
    }
  }
  freeaddrinfo(list);
  return out;
}

// Parsed on the caller's thread, so the helper thread gets a plain value to copy.
struct ParsedAddr {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

std::optional<ParsedAddr> parseAddr(const std::string& text) {
  ParsedAddr out;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    out.length = sizeof *v4;
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    out.length = sizeof *v6;
  } else {
    return std::nullopt;
  }
  return out;
}

AddrLookup resolveAddr(const ParsedAddr& addr) {
  char name[NI_MAXHOST] = {};
  const int code = getnameinfo(reinterpret_cast<const sockaddr*>(&addr.storage), addr.length, name,
                               sizeof name, nullptr, 0, NI_NAMEREQD);
  if (code != 0) return {{}, gaiReason(code, errno)};
  return {{name}, std::nullopt};
}

// One lane per kind of lookup for the whole process, so a lookup stuck since an earlier
// probe still holds back the next one.
CallLane forwardLane;
CallLane reverseLane;

class SystemResolver final : public Resolver {
 public:
  HostLookup lookupHost(const std::string& host, const kit::Deadline& deadline) override {
    return answerOrReason(forwardLane.run(deadline, [host] { return resolveHost(host); }));
  }

  AddrLookup lookupAddr(const std::string& addr, const kit::Deadline& deadline) override {
    const auto parsed = parseAddr(addr);
    if (!parsed) return {{}, "invalid address: " + addr};
    return answerOrReason(
        reverseLane.run(deadline, [parsed = *parsed] { return resolveAddr(parsed); }));
  }
};

}  // namespace

std::unique_ptr<Resolver> newSystemResolver() {
  return std::make_unique<SystemResolver>();
}

}  // namespace dnslens
