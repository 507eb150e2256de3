#pragma once

namespace dnslens {

// Names the preference folder: it must never change.
inline constexpr const char* appId = "com.corvane.dnslens";

// Registers the application's identity with the toolkit; the first thing start-up does.
void registerIdentity();

}  // namespace dnslens
