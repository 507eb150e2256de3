#pragma once

#include "kit/ui/theme.h"

struct GLFWwindow;

namespace kit {

// Has the window system fill `window` with `color` whenever it shows a part of the window
// that no frame has drawn yet (before the first frame, the new part when it grows), so that
// no frame of the window is ever empty. Also drops a background taken from a frame.
void setMapBackground(GLFWwindow* window, Rgba color);

// Has the window system show the frame drawn, not yet presented, into the hidden window's
// back buffer (`width` by `height` pixels) the moment it maps the window, so that it maps
// with its content instead of its background; false where it cannot. Call setMapBackground
// after the first frame is presented, so that the window grows with its background color,
// not with this frame.
bool setMapBackgroundToFrame(GLFWwindow* window, int width, int height);

// Has the window system keep the window's pixels at its top-left corner when it is resized,
// filling only the new part with the background, where it would clear the whole window until
// the next frame is drawn.
void keepPixelsOnResize(GLFWwindow* window);

}  // namespace kit
