#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/core/deadline.h"

namespace dnslens {

struct TxtLookup {
  std::vector<std::string> texts;  // one per TXT record: its strings joined, raw bytes
  std::optional<std::string> err;  // the reason, when the lookup failed
};

// The TXT records of `name` through the system resolver, on a lane of their own beside the
// probe's, by `deadline` at the latest (reasonTimeout). Safe from any thread.
TxtLookup lookupTxt(const std::string& name, const kit::Deadline& deadline);

// The platform's query itself, which blocks until the resolver gives up; on the lane only.
TxtLookup queryTxtNow(const std::string& name);

}  // namespace dnslens
