#pragma once

#include <string>

#include "app/probe_app.h"

namespace dnslens {

// Builds the window's content from the controller: header, address card, configured-resolver
// card, control row, status lines and history. The chooser starts on `chosenLabel`, which runs
// onIntervalChosen once when it is one of the table's; otherwise it shows its placeholder.
void buildMainWindow(probeApp& app, const std::string& chosenLabel);

}  // namespace dnslens
