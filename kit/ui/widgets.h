#pragma once

// Every retained widget: text and labels, layout containers, controls.
#include "kit/ui/control_widgets.h"
#include "kit/ui/layout_widgets.h"
#include "kit/ui/text_widgets.h"
