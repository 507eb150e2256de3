#pragma once

namespace kit {

// The window takes no text, only keys. Under an X input method, GLFW drops a key press whose
// time (in milliseconds) equals the same key's last press, so a burst of taps from automation
// or a remote desktop loses keys: the window system is asked for no input method. It changes
// the environment, so call it first thing in main, before any thread starts.
void bypassInputMethods();

}  // namespace kit
