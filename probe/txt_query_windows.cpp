// winsock2.h must come before windows.h.
#include <winsock2.h>
// Then the DNS API, which includes windows.h.
#include <windns.h>

#include <cwchar>
#include <string>

#include "kit/core/utf16_windows.h"
#include "probe/resolver.h"
#include "probe/txt_query.h"

namespace dnslens {
namespace {

constexpr DNS_STATUS dnsNameError = 9003;  // DNS_ERROR_RCODE_NAME_ERROR
constexpr DNS_STATUS dnsNoRecords = 9501;  // DNS_INFO_NO_RECORDS

std::string queryReason(DNS_STATUS status) {
  if (status == dnsNameError || status == dnsNoRecords) return reasonNoSuchHost;
  return "DnsQuery_W: error " + std::to_string(status);
}

}  // namespace

TxtLookup queryTxtNow(const std::string& name) {
  const auto wide = kit::toUtf16(name);
  if (!wide) return {{}, queryReason(ERROR_INVALID_PARAMETER)};
  DNS_RECORDW* records = nullptr;
  // The wide call fills wide records; mingw-w64 declares it with the narrow record type.
  const DNS_STATUS status = DnsQuery_W(wide->c_str(), DNS_TYPE_TEXT, DNS_QUERY_STANDARD, nullptr,
                                       reinterpret_cast<PDNS_RECORD*>(&records), nullptr);
  if (status != 0) return {{}, queryReason(status)};
  TxtLookup out;
  for (const DNS_RECORDW* r = records; r != nullptr; r = r->pNext) {
    if (r->wType != DNS_TYPE_TEXT || r->Flags.S.Section != DnsSectionAnswer) continue;
    std::string text;
    for (DWORD i = 0; i < r->Data.TXT.dwStringCount; ++i) {
      const wchar_t* part = r->Data.TXT.pStringArray[i];
      text += kit::fromUtf16(part, std::wcslen(part));
    }
    out.texts.push_back(std::move(text));
  }
  DnsRecordListFree(reinterpret_cast<PDNS_RECORD>(records), DnsFreeRecordList);
  return out;
}

}  // namespace dnslens
