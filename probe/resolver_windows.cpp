// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <optional>
#include <string>

#include "probe/deadline_call.h"
#include "probe/resolver.h"
#include "probe/utf16_windows.h"

namespace dnslens {

namespace {

constexpr int dnsNameError = 9003;  // DNS_ERROR_RCODE_NAME_ERROR
constexpr int dnsNoRecords = 9501;  // DNS_INFO_NO_RECORDS

// The system's text for `code`, less its trailing line breaks.
std::string systemMessage(DWORD code) {
  wchar_t text[512] = {};
  DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, text, 512, nullptr);
  if (units == 0) return "error " + std::to_string(code);
  while (units > 0 && (text[units - 1] == L'\r' || text[units - 1] == L'\n')) --units;
  return fromUtf16(text, units);
}

std::string failureReason(const char* call, int code) {
  if (code == WSAHOST_NOT_FOUND || code == dnsNameError || code == dnsNoRecords) {
    return reasonNoSuchHost;
  }
  return std::string(call) + ": " + systemMessage(static_cast<DWORD>(code));
}

std::optional<std::string> addressText(const sockaddr* addr) {
  const void* raw = nullptr;
  if (addr->sa_family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr;
  if (addr->sa_family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
  wchar_t text[INET6_ADDRSTRLEN] = {};
  if (raw == nullptr || InetNtopW(addr->sa_family, raw, text, INET6_ADDRSTRLEN) == nullptr) {
    return std::nullopt;
  }
  return fromUtf16(text, INET6_ADDRSTRLEN);
}

HostLookup resolveHost(const std::string& host) {
  const auto wide = toUtf16(host);
  if (!wide) return {{}, failureReason("getaddrinfow", WSAEINVAL)};
  ADDRINFOW hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  ADDRINFOW* list = nullptr;
  const int rc = GetAddrInfoW(wide->c_str(), nullptr, &hints, &list);
  if (rc != 0) return {{}, failureReason("getaddrinfow", rc)};
  HostLookup result;
  for (const ADDRINFOW* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (auto text = addressText(entry->ai_addr)) result.addrs.push_back(std::move(*text));
  }
  FreeAddrInfoW(list);
  return result;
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

AddrLookup resolveAddr(const std::string& addr) {
  const auto wide = toUtf16(addr);
  sockaddr_storage storage = {};
  const int length = wide ? parseAddress(*wide, storage) : 0;
  if (length == 0) return {{}, failureReason("getnameinfow", WSAEINVAL)};
  wchar_t name[NI_MAXHOST] = {};
  const int rc = GetNameInfoW(reinterpret_cast<const sockaddr*>(&storage), length, name, NI_MAXHOST,
                              nullptr, 0, NI_NAMEREQD);
  if (rc != 0) return {{}, failureReason("getnameinfow", rc)};
  return {{fromUtf16(name, NI_MAXHOST)}, std::nullopt};
}

// GetAddrInfoW and GetNameInfoW cannot be interrupted, so each runs on a helper thread that
// owns its copy of the input and its result; at the deadline the caller walks away. One lane
// per kind of lookup for the whole process bounds the calls left running.
CallLane forwardLane;
CallLane reverseLane;

class SystemResolver final : public Resolver {
 public:
  HostLookup lookupHost(const std::string& host, const kit::Deadline& deadline) override {
    return answerOrReason(forwardLane.run(deadline, [host] { return resolveHost(host); }));
  }

  AddrLookup lookupAddr(const std::string& addr, const kit::Deadline& deadline) override {
    return answerOrReason(reverseLane.run(deadline, [addr] { return resolveAddr(addr); }));
  }
};

}  // namespace

std::unique_ptr<Resolver> newSystemResolver() {
  // Winsock stays started for the life of the process; a failed start shows up as the
  // lookups' own error.
  [[maybe_unused]] static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return std::make_unique<SystemResolver>();
}

}  // namespace dnslens
