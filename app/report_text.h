#pragma once

#include <optional>
#include <string>
#include <vector>

#include "probe/operator.h"

namespace dnslens {

// The texts of the operator tooltip and of the report Ctrl+C copies, as pure functions.

// "<address>  AS64500 EXAMPLE-NET, US", "<address>  operator unknown" or
// "<address>  looking up…".
std::string operatorLine(const std::string& address,
                         const std::optional<OperatorCache::Entry>& entry);

// "<entry>  Google Public DNS" for a public service's address, "<entry>  AS64500 ..." when
// its operator is known, else the entry alone.
std::string configuredResolverLine(const std::string& entry,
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
};

std::string windowReport(const ShownWindow& shown);

}  // namespace dnslens
