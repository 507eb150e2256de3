#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "probe/system_lookups.h"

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

std::string socketAddressText(const sockaddr* sa) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw =
      sa->sa_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr)
          : &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
  return inet_ntop(sa->sa_family, raw, text, sizeof text) ? text : "";
}

// The socket address of an address text, IPv4 or IPv6; its length is 0 when it is neither.
socklen_t parseAddress(const std::string& text, sockaddr_storage& storage) {
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    return sizeof *v4;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    return sizeof *v6;
  }
  return 0;
}

}  // namespace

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
      out.addrs.push_back(socketAddressText(ai->ai_addr));
    }
  }
  freeaddrinfo(list);
  return out;
}

AddrLookup resolveAddr(const std::string& addr) {
  sockaddr_storage storage{};
  const socklen_t length = parseAddress(addr, storage);
  if (length == 0) return {{}, "invalid address: " + addr};
  char name[NI_MAXHOST] = {};
  const int code = getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, name,
                               sizeof name, nullptr, 0, NI_NAMEREQD);
  if (code != 0) return {{}, gaiReason(code, errno)};
  return {{name}, std::nullopt};
}

}  // namespace dnslens
