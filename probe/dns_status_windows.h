#pragma once

namespace dnslens {

// The statuses the system's DNS calls give for a name that does not exist
// (DNS_ERROR_RCODE_NAME_ERROR) and for a name without records of the type asked
// (DNS_INFO_NO_RECORDS): both mean there is no such host.
inline constexpr long dnsNameError = 9003;
inline constexpr long dnsNoRecords = 9501;

inline bool meansNoSuchName(long status) {
  return status == dnsNameError || status == dnsNoRecords;
}

}  // namespace dnslens
