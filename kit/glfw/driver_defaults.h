#pragma once

namespace kit {

// What the program asks of the OpenGL driver (Mesa), where the user chose nothing else:
// - no shader cache, since the program keeps nothing on disk but its preferences;
// - shaders compiled without the optimiser, under the software renderer. A window that draws
//   a few small frames per event never wins back the optimiser's time, which is the largest
//   part of its first frame there; the pixels come out the same.
// It changes the environment, so call it first thing in main, before any thread starts that
// may read it (getaddrinfo and localtime do).
void setDriverDefaults();

}  // namespace kit
