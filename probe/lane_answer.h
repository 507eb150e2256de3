#pragma once

#include <string>
#include <utility>

#include "kit/core/call_lane.h"
#include "probe/resolver.h"

namespace dnslens {

// What a lookup shows for a lane's miss: the resolver's words for a timeout or a cancel, or
// the system's own when it gave no thread.
inline std::string missReason(kit::CallMiss miss, std::string systemReason) {
  switch (miss) {
    case kit::CallMiss::cancelled:
      return reasonCanceled;
    case kit::CallMiss::noThread:
      return systemReason;
    case kit::CallMiss::timedOut:
      break;
  }
  return reasonTimeout;
}

// The call's own answer, or the reason it gave none in time.
template <typename Lookup>
Lookup answerOrReason(kit::DeadlineCall<Lookup> got) {
  if (got.value) return std::move(*got.value);
  return Lookup{{}, missReason(got.miss, std::move(got.systemReason))};
}

}  // namespace dnslens
