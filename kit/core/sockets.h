#pragma once

namespace kit {

// Starts the platform's socket library for the rest of the process (Winsock; nothing on
// Linux). Safe from any thread; every call after the first does nothing.
void startSockets();

}  // namespace kit
