#pragma once

#include "kit/ui/theme.h"

namespace dnslens {

// The program's own colours and window title, shared by the controller and the window.

inline constexpr kit::Rgba accentGreen = kit::rgb(0x3FD99A);
inline constexpr kit::Rgba mutedGrey = kit::rgb(0x8B949E);
inline constexpr kit::Rgba errorRed = kit::rgb(0xFF7B72);

inline constexpr const char* windowTitle = "Corvane · DNS Resolver Probe";

}  // namespace dnslens
