#include "kit/core/sockets.h"

namespace kit {

// Sockets need no start on Linux.
void startSockets() {}

}  // namespace kit
