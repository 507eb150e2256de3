// winsock2.h must come before windows.h.
#include <winsock2.h>
// Then the DNS API, which includes windows.h.
#include <windns.h>

#include <cwchar>
#include <string>

#include "kit/core/utf16_windows.h"
#include "kit/core/windows_reason.h"
#include "probe/dns_status_windows.h"
#include "probe/resolver.h"
#include "probe/txt_query.h"

namespace dnslens {
namespace {

std::string queryReason(DNS_STATUS status) {
  if (meansNoSuchName(status)) return reasonNoSuchHost;
  return kit::windowsReason("DnsQuery_W", static_cast<unsigned long>(status));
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
