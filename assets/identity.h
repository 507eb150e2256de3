#pragma once

namespace dnslens {

// Names the preference folder: it must never change.
inline constexpr const char* appId = "com.corvane.dnslens";

// The program's name as menus, the Start menu and Add/Remove Programs show it.
inline constexpr const char* displayName = "Corvane DNS Lens";

// Registers the application's identity with the toolkit; the first thing start-up does.
void registerIdentity();

}  // namespace dnslens
