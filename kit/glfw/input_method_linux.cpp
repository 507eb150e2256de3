#include "kit/glfw/input_method.h"

#include <cstdlib>

namespace kit {

void bypassInputMethods() {
  // Xlib opens no input method for a name that no input method server answers to, and
  // GLFW then reads keys as the server sends them.
  setenv("XMODIFIERS", "@im=kit-none", 1);
}

}  // namespace kit
