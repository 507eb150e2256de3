#pragma once

#include <string>
#include <vector>

#include "app/one_round.h"
#include "app/verdict_keywords.h"

namespace dnslens {

// The report program's JSON: one object, on one line, in ASCII, with the program and its
// version, the exit status's keyword, the switches that applied, the probe's result and every
// check's verdict with its evidence. Its field names are words scripts read: they never change.
std::string reportJson(const OneRound& round, const RoundPreferences& preferences,
                       const std::vector<CheckVerdict>& verdicts, ExitStatus status);

}  // namespace dnslens
