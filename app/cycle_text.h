#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/deadline.h"
#include "probe/probe.h"

namespace dnslens {

// Every text the controller puts on screen: the fixed ones, and those of a finished probe as
// pure functions of the result.

// The large address text before the first cycle.
inline constexpr const char* noAddressText = "—";
inline constexpr const char* startingStatus = "Starting…";
inline constexpr const char* neverUpdatedText = "Last updated: never";
// The refresh button's caption while a cycle runs, and otherwise.
inline constexpr const char* busyCaption = "Querying…";
inline constexpr const char* refreshCaption = "Refresh now";

// "Auto-refresh set to <label>", once an interval was chosen.
std::string intervalSetStatus(std::string_view label);

// A probe succeeded when it reported no error and at least one address.
bool probeSucceeded(const probeResult& r);

// "Querying <probe name> …"
std::string queryingStatus();

// Between the addresses of the large address text, and of a history line.
inline constexpr const char* addressSeparator = "    ";
inline constexpr const char* historySeparator = ", ";
// After a history line's time of day, and at the end of a line that is not the first.
inline constexpr const char* historyTimeSeparator = "   ";
inline constexpr const char* historyChangedMark = "  (changed)";

// "lookup failed", "no records returned", or the addresses joined by addressSeparator.
std::string addressText(const probeResult& r);

// One "<addr>  →  <name>" line per named address; "(no reverse DNS record)" or empty otherwise.
std::string reverseNamesText(const probeResult& r);

// One resolver per line, or "(not available on this OS)".
std::string configuredText(const probeResult& r);

// "Error: <err>" or "OK · query took <ms> ms · auto-refresh every <humanInterval>".
std::string statusText(const probeResult& r, kit::Nanos interval);

// "Last updated: YYYY-MM-DD hh:mm:ss <zone abbreviation or ±hhmm>" in the local zone.
std::string lastUpdatedText(std::chrono::system_clock::time_point at);

// The addresses joined by "," to compare one successful probe with the previous one.
std::string addressKey(const std::vector<std::string>& ips);

// "hh:mm:ss   <addr>, <addr>" (historySeparator between the addresses) plus "  (changed)"
// when an earlier success existed.
std::string historyLine(std::chrono::system_clock::time_point at,
                        const std::vector<std::string>& ips, bool changed);

inline constexpr std::size_t historyLimit = 50;

// `line` first, then `lines`, cut to the newest historyLimit entries.
std::vector<std::string> withLinePrepended(const std::vector<std::string>& lines,
                                           const std::string& line);

}  // namespace dnslens
