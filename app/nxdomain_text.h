#pragma once

#include <optional>
#include <string>

#include "checks/nonexistent_names.h"

// The words of the check of names that do not exist.
namespace dnslens {

// "Nonexistent names: reported as not existing", "Nonexistent names: answered with
// 198.51.100.7 (search.example-isp.net) — ...", ...; none when nothing could be told.
std::optional<std::string> nonexistentLine(const NonexistentResult& result);

// The title of the notice that names that do not exist are answered.
const char* nonexistentNoticeSummary();

}  // namespace dnslens
