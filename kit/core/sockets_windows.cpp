#include <winsock2.h>

#include "kit/core/sockets.h"

namespace kit {

// Winsock stays started for the life of the process; a failed start shows up as the callers'
// own errors.
void startSockets() {
  [[maybe_unused]] static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
}

}  // namespace kit
