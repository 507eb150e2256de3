#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/core/deadline.h"

namespace dnslens {

struct intervalOption {
  std::string_view label;
  kit::Nanos duration;
};

// The preference that keeps the interval in whole seconds, and its value when it has none.
inline constexpr const char* intervalKey = "interval_seconds";
inline constexpr std::int64_t defaultIntervalSeconds = 300;

// The refresh intervals the user can pick, in the order the chooser lists them.
extern const std::array<intervalOption, 7> intervalOptions;

// The first row with this exact label, or nullptr.
const intervalOption* findIntervalByLabel(std::string_view label);

// The table label of `d`, or its duration text ("1m30s", "-30s", "1.5s", "2ms", "0s").
std::string humanInterval(kit::Nanos d);

// The interval for a stored whole-second count. Zero or less, or a count that does not fit in
// signed 64-bit nanoseconds, would run cycles back to back or wrap around: the default instead.
kit::Nanos intervalFromStoredSeconds(std::int64_t seconds);

// Whole seconds of `d` as stored: computed in double precision, truncated toward zero.
std::int64_t storedSeconds(kit::Nanos d);

}  // namespace dnslens
