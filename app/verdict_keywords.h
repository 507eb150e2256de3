#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check_text.h"
#include "checks/round.h"

// The words scripts read in the report program's JSON and exit status: each check and each of
// its verdicts as a stable keyword, and what a verdict means for the exit status. Once
// published, a keyword never changes; a new check or verdict adds new ones.
namespace dnslens {

// What a verdict means for the exit status.
enum class Meaning {
  fine,    // nothing wrong, or a fact that is no fault (a blocked service, plain text)
  found,   // something is wrong: an answer forged or taken over in the path
  unsure,  // the check could not tell whether something is wrong
};

struct CheckVerdict {
  std::string_view check;    // "direct_probe", "dnssec", ...
  std::string_view verdict;  // "intercepted", "validated", ...
  Meaning meaning = Meaning::fine;
  std::optional<std::string> text = std::nullopt;      // its line in the report; none without one
  nlohmann::json evidence = nlohmann::json::object();  // the facts the verdict rests on
};

// Networks as the JSON gives them, each its "asn" and "name"; null when not known.
nlohmann::json networksJson(const std::optional<std::vector<AsOperator>>& networks);

// Every check of `report` with its verdict, in the report's order, the lines of those of
// `unconfirmed` saying so. A new check is one more case here.
std::vector<CheckVerdict> checkVerdicts(const PathReport& report,
                                        const std::vector<CheckId>& unconfirmed = {});

// The exit status: 1 when any check found something wrong (however the rest went), else 2 when
// the probe failed or a check could not tell, else 0.
enum class ExitStatus { nothingWrong = 0, somethingFound = 1, couldNotTell = 2 };
ExitStatus exitStatus(bool probeSucceeded, const std::vector<CheckVerdict>& verdicts);

// "nothing_wrong", "something_found", "could_not_tell".
std::string_view statusKeyword(ExitStatus status);

}  // namespace dnslens
