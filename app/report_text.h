#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operators/cache.h"
#include "probe/nameservers.h"

namespace dnslens {

// The texts of the operator tooltip and of the report Ctrl+C copies, as pure functions.

// "AS64500 EXAMPLE-NET, US", "operator unknown" or "looking up…".
std::string operatorDescription(const std::optional<OperatorCache::Entry>& entry);

// What the tooltips and the report say of `address`: its operator's description, unless it
// is among `answersEveryName`, whose network does not matter: what answers every name is no
// resolver.
std::string addressDescription(const std::string& address,
                               const std::optional<OperatorCache::Entry>& entry,
                               const std::vector<std::string>& answersEveryName);

// "<address>  AS64500 EXAMPLE-NET, US", "<address>  operator unknown" or
// "<address>  looking up…"; addressDescription's words for one of `answersEveryName`.
std::string operatorLine(const std::string& address,
                         const std::optional<OperatorCache::Entry>& entry,
                         const std::vector<std::string>& answersEveryName = {});

// Before the address the pointer rests on, in the operator tooltip; the embedded fonts
// draw it.
inline constexpr std::string_view pointedMark = "\u2022";

struct OperatorRow {
  std::string address;
  std::string description;  // addressDescription's
};

// The operator tooltip: one line per row, its address and description in tab-separated
// columns, so that the descriptions line up; the row at `pointedAt`, if any, first and
// marked in a column of its own.
std::string operatorTable(const std::vector<OperatorRow>& rows,
                          std::optional<std::size_t> pointedAt);

// "<entry>  Google Public DNS" for a public service's address, "<entry>  AS64500 ..." when
// its operator is known, else the entry alone.
std::string configuredResolverLine(const ConfiguredResolver& resolver,
                                   const std::optional<OperatorCache::Entry>& known);

// What the window shows, as plain text.
struct ShownWindow {
  std::string addressText;                 // the large text, as shown
  std::vector<std::string> operatorLines;  // one per shown address
  std::string reverseNames;
  std::string configured;
  std::vector<std::string> checks;  // one line per check of the last round
  std::string status;
  std::string updated;
  std::vector<std::string> history;
  // The shown addresses that are the answer to every name, as the checks found.
  std::vector<std::string> answersEveryName = {};
  // The program and its version, the report's first line; none when empty.
  std::string program = {};
};

std::string windowReport(const ShownWindow& shown);

// "corvane-dnslens 1.1.0": the program's name and version, as its identity record gives them.
std::string programVersion();

}  // namespace dnslens
