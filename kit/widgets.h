#pragma once

// Every retained widget: text and labels, layout containers, controls.
#include "kit/control_widgets.h"
#include "kit/layout_widgets.h"
#include "kit/text_widgets.h"
