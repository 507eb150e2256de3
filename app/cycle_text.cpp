#include "app/cycle_text.h"

#include <ctime>
#include <string_view>

#include "app/interval.h"

namespace dnslens {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string localText(std::chrono::system_clock::time_point at, const char* format) {
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// The zone's abbreviation; glibc stands in a numeric name such as "+04" for a zone without one,
// and then the full offset reads better.
std::string zoneText(std::chrono::system_clock::time_point at) {
  const std::string zone = localText(at, "%Z");
  if (zone.empty() || zone.front() == '+' || zone.front() == '-') return localText(at, "%z");
  return zone;
}

}  // namespace

bool probeSucceeded(const probeResult& r) {
  return !r.err && !r.ips.empty();
}

std::string queryingStatus() {
  return std::string("Querying ") + probeName + " \u2026";
}

std::string addressText(const probeResult& r) {
  if (r.err) return "lookup failed";
  if (r.ips.empty()) return "no records returned";
  return joined(r.ips, "    ");
}

std::string reverseNamesText(const probeResult& r) {
  if (r.ptrNames.empty()) return probeSucceeded(r) ? "(no reverse DNS record)" : "";
  std::string text;
  for (const auto& ip : r.ips) {
    const auto name = r.ptrNames.find(ip);
    if (name != r.ptrNames.end()) text += ip + "  \u2192  " + name->second + "\n";
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

std::string configuredText(const probeResult& r) {
  if (r.configured.empty()) return "(not available on this OS)";
  return joined(r.configured, "\n");
}

std::string statusText(const probeResult& r, kit::Nanos interval) {
  if (r.err) return "Error: " + *r.err;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.queryDuration);
  return "OK \u00b7 query took " + std::to_string(ms.count()) + " ms \u00b7 auto-refresh every " +
         humanInterval(interval);
}

std::string lastUpdatedText(std::chrono::system_clock::time_point at) {
  return "Last updated: " + localText(at, "%Y-%m-%d %H:%M:%S ") + zoneText(at);
}

std::string addressKey(const std::vector<std::string>& ips) {
  return joined(ips, ",");
}

std::string historyLine(std::chrono::system_clock::time_point at,
                        const std::vector<std::string>& ips, bool changed) {
  return localText(at, "%H:%M:%S") + "   " + joined(ips, ", ") + (changed ? "  (changed)" : "");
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
