#pragma once

#include "app/probe_app.h"

namespace dnslens {

inline constexpr const char* windowTitle = "Corvane · DNS Resolver Probe";

// Builds the window's content from the controller: header, address card, configured-resolver
// card, control row, status lines and history. Preselecting the stored interval runs
// onIntervalChosen once when it is one of the table's.
void buildMainWindow(probeApp& app);

}  // namespace dnslens
