#include "app/interval.h"

#include <cstdint>
#include <limits>

namespace dnslens {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t nsPerSecond = 1'000'000'000;

// `v` in units of 10^digits, with up to `digits` fraction digits; trailing zeros and a bare
// point are dropped.
std::string decimal(std::uint64_t v, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string text = std::to_string(v / scale);
  std::string fraction = std::to_string(v % scale + scale).substr(1);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// The duration text of a magnitude in nanoseconds.
std::string magnitudeText(std::uint64_t ns) {
  if (ns < 1'000) return std::to_string(ns) + "ns";
  if (ns < 1'000'000) return decimal(ns, 3) + "\u00b5s";
  if (ns < nsPerSecond) return decimal(ns, 6) + "ms";
  const std::uint64_t seconds = ns / nsPerSecond;
  std::string text = decimal(seconds % 60 * nsPerSecond + ns % nsPerSecond, 9) + "s";
  if (seconds >= 60) text = std::to_string(seconds / 60 % 60) + "m" + text;
  if (seconds >= 3600) text = std::to_string(seconds / 3600) + "h" + text;
  return text;
}

}  // namespace

const std::array<intervalOption, 7> intervalOptions{{
    {"30 seconds", 30s},
    {"1 minute", 60s},
    {"5 minutes", 300s},
    {"10 minutes", 600s},
    {"15 minutes", 900s},
    {"30 minutes", 1800s},
    {"1 hour", 3600s},
}};

const intervalOption* findIntervalByLabel(std::string_view label) {
  for (const auto& option : intervalOptions) {
    if (option.label == label) return &option;
  }
  return nullptr;
}

std::string humanInterval(kit::Nanos d) {
  for (const auto& option : intervalOptions) {
    if (option.duration == d) return std::string(option.label);
  }
  if (d == 0ns) return "0s";
  const std::int64_t count = d.count();
  // Negating in unsigned arithmetic keeps the most negative count representable.
  if (count < 0) return "-" + magnitudeText(0 - static_cast<std::uint64_t>(count));
  return magnitudeText(static_cast<std::uint64_t>(count));
}

kit::Nanos intervalFromStoredSeconds(std::int64_t seconds) {
  constexpr std::int64_t maxSeconds =
      std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(nsPerSecond);
  if (seconds <= 0 || seconds > maxSeconds) return std::chrono::seconds(defaultIntervalSeconds);
  return std::chrono::seconds(seconds);
}

std::int64_t storedSeconds(kit::Nanos d) {
  const auto perSecond = static_cast<std::int64_t>(nsPerSecond);
  const double seconds =
      static_cast<double>(d.count() / perSecond) + static_cast<double>(d.count() % perSecond) / 1e9;
  return static_cast<std::int64_t>(seconds);
}

}  // namespace dnslens
