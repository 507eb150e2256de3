#include "kit/glfw/input_method.h"

namespace kit {

// Windows hands every key message on.
void bypassInputMethods() {}

}  // namespace kit
