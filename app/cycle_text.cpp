#include "app/cycle_text.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "app/interval.h"
#include "kit/core/local_time.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

// The longest name DNS can carry, in its text form.
constexpr std::size_t dnsNameLimit = 253;

std::string formatted(const std::tm& fields, const char* format) {
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &fields));
}

kit::LocalTime localAt(std::chrono::system_clock::time_point at) {
  return kit::localTime(
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at)));
}

// "+hhmm" or "-hhmm": how far the local wall clock is ahead of UTC at `at`.
std::string utcOffsetText(const kit::LocalTime& local, std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const std::tm& f = local.fields;
  const sys_seconds wall = sys_days{year{f.tm_year + 1900} / (f.tm_mon + 1) / f.tm_mday} +
                           hours{f.tm_hour} + minutes{f.tm_min} + seconds{f.tm_sec};
  const auto offset = duration_cast<minutes>(wall - floor<seconds>(at));
  const auto magnitude = offset < minutes{0} ? -offset.count() : offset.count();
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d%02d", offset < minutes{0} ? '-' : '+',
                static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text;
}

}  // namespace

bool probeSucceeded(const probeResult& r) {
  return !r.err && !r.ips.empty();
}

std::string intervalSetStatus(std::string_view label) {
  return "Auto-refresh set to " + std::string(label);
}

std::string queryingStatus() {
  return std::string("Querying ") + probeName + " \u2026";
}

std::string addressText(const probeResult& r) {
  if (r.err) return "lookup failed";
  if (r.ips.empty()) return "no records returned";
  return kit::joined(r.ips, addressSeparator);
}

std::string reverseNamesText(const probeResult& r) {
  if (r.ptrNames.empty()) return probeSucceeded(r) ? "(no reverse DNS record)" : "";
  std::string text;
  for (const auto& ip : r.ips) {
    const auto name = r.ptrNames.find(ip);
    // The name comes from the network, and the report may be printed to a terminal.
    if (name != r.ptrNames.end())
      text += ip + "  \u2192  " + kit::printableText(name->second, dnsNameLimit) + "\n";
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

std::string configuredEntryText(const ConfiguredResolver& resolver) {
  return resolver.address + (resolver.zone.empty() ? "" : "%" + resolver.zone) +
         (resolver.viaResolved ? " (via systemd-resolved)" : "");
}

std::string configuredText(const probeResult& r) {
  if (r.configured.empty()) return "(not available on this OS)";
  std::vector<std::string> lines;
  for (const auto& resolver : r.configured) lines.push_back(configuredEntryText(resolver));
  return kit::joined(lines, "\n");
}

std::string statusText(const probeResult& r, kit::Nanos interval) {
  if (r.err) return "Error: " + *r.err;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.queryDuration);
  return "OK \u00b7 query took " + std::to_string(ms.count()) + " ms \u00b7 auto-refresh every " +
         humanInterval(interval);
}

std::string lastUpdatedText(std::chrono::system_clock::time_point at) {
  const kit::LocalTime local = localAt(at);
  const std::string zone =
      local.zoneAbbreviation.empty() ? utcOffsetText(local, at) : local.zoneAbbreviation;
  return "Last updated: " + formatted(local.fields, "%Y-%m-%d %H:%M:%S ") + zone;
}

std::string addressKey(const std::vector<std::string>& ips) {
  return kit::joined(ips, ",");
}

std::string historyLine(std::chrono::system_clock::time_point at,
                        const std::vector<std::string>& ips, bool changed) {
  return formatted(localAt(at).fields, "%H:%M:%S") + historyTimeSeparator +
         kit::joined(ips, historySeparator) + (changed ? historyChangedMark : "");
}

std::vector<std::string> withLinePrepended(const std::vector<std::string>& lines,
                                           const std::string& line) {
  std::vector<std::string> result{line};
  for (const auto& old : lines) {
    if (result.size() == historyLimit) break;
    result.push_back(old);
  }
  return result;
}

}  // namespace dnslens
