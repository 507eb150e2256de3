#pragma once

#include <memory>

#include "app/probe_app.h"
#include "kit/ui/application.h"

namespace dnslens {

// Installs the theme on `fapp`, then builds the controller over `seams` with the stored
// interval, and its window (not yet shown).
std::unique_ptr<probeApp> makeProbeApp(kit::Application& fapp, AppSeams seams);

// Builds the application, the controller over the network (the operator lookups and the checks
// on DNS channels kept for the run) and its window (not yet shown). Never freed.
probeApp& newProbeApp(AppSeams seams);

}  // namespace dnslens
