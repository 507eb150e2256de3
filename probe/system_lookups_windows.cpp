// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/sockets.h"
#include "kit/core/utf16_windows.h"
#include "kit/core/windows_reason.h"
#include "probe/dns_status_windows.h"
#include "probe/system_lookups.h"

namespace dnslens {

namespace {

std::string failureReason(const char* call, int code) {
  if (code == WSAHOST_NOT_FOUND || meansNoSuchName(code)) return reasonNoSuchHost;
  return kit::windowsReason(call, static_cast<unsigned long>(code));
}

std::optional<std::string> socketAddressText(const sockaddr* addr) {
  const void* raw = nullptr;
  if (addr->sa_family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr;
  if (addr->sa_family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
  wchar_t text[INET6_ADDRSTRLEN] = {};
  if (raw == nullptr || InetNtopW(addr->sa_family, raw, text, INET6_ADDRSTRLEN) == nullptr) {
    return std::nullopt;
  }
  return kit::fromUtf16(text, INET6_ADDRSTRLEN);
}

// The socket address of an address text, IPv4 or IPv6; its length is 0 when it is neither.
int parseAddress(const std::wstring& text, sockaddr_storage& storage) {
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (InetPtonW(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    return sizeof(sockaddr_in);
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (InetPtonW(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    return sizeof(sockaddr_in6);
  }
  return 0;
}

}  // namespace

HostLookup resolveHost(const std::string& host) {
  kit::startSockets();
  const auto wide = kit::toUtf16(host);
  if (!wide) return {{}, failureReason("getaddrinfow", WSAEINVAL)};
  ADDRINFOW hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  ADDRINFOW* list = nullptr;
  const int rc = GetAddrInfoW(wide->c_str(), nullptr, &hints, &list);
  if (rc != 0) return {{}, failureReason("getaddrinfow", rc)};
  HostLookup result;
  for (const ADDRINFOW* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (auto text = socketAddressText(entry->ai_addr)) result.addrs.push_back(std::move(*text));
  }
  FreeAddrInfoW(list);
  return result;
}

AddrLookup resolveAddr(const std::string& addr) {
  kit::startSockets();
  const auto wide = kit::toUtf16(addr);
  sockaddr_storage storage = {};
  const int length = wide ? parseAddress(*wide, storage) : 0;
  if (length == 0) return {{}, failureReason("getnameinfow", WSAEINVAL)};
  wchar_t name[NI_MAXHOST] = {};
  const int rc = GetNameInfoW(reinterpret_cast<const sockaddr*>(&storage), length, name, NI_MAXHOST,
                              nullptr, 0, NI_NAMEREQD);
  if (rc != 0) return {{}, failureReason("getnameinfow", rc)};
  return {{kit::fromUtf16(name, NI_MAXHOST)}, std::nullopt};
}

}  // namespace dnslens
