#pragma once

#include <optional>
#include <string>

#include "app/check_words.h"
#include "checks/nonexistent_names.h"

// The words of the check of names that do not exist.
namespace dnslens {

// What the check says of `result`; "can't tell" when nothing could be told.
CheckWords nonexistentWords(const NonexistentResult& result);

// "Nonexistent names: reported as not existing", "Nonexistent names: answered with
// 198.51.100.7 (search.example-isp.net) — ...", ...; none when nothing could be told.
std::optional<std::string> nonexistentLine(const NonexistentResult& result);

// The title of the notice that names that do not exist are answered.
const char* nonexistentNoticeSummary();

}  // namespace dnslens
