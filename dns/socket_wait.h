#pragma once

#include <ares.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// The native waits the DNS event loop is built on: one call that sleeps on a set of sockets
// and a wake-up signal. One source file per platform.
namespace dnslens {

// A socket to wait on, and for what (c-ares's ARES_FD_EVENT_* flags).
struct WatchedSocket {
  ares_socket_t fd;
  unsigned int events;
};

// A socket that came ready: its place among the watched ones, and for what.
struct ReadySocket {
  std::size_t index;
  unsigned int events;
};

// Ends a wait early, from any thread. Raising it several times before the wait sees it wakes
// the wait once.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // False when the platform would not give one: then nothing can wake a wait.
  bool usable() const;
  void raise();

 private:
  friend std::vector<ReadySocket> waitForSockets(const std::vector<WatchedSocket>&, WakeSignal&,
                                                 std::optional<std::chrono::milliseconds>);
  // Takes back every raise, so that the next wait sleeps again.
  void clear();

  ares_socket_t read_;
  ares_socket_t write_;
};

// Sleeps until a watched socket is ready, `wake` is raised (which it then clears) or `timeout`
// passes; without a timeout, for as long as none of that happens. A socket in error or closed
// by its peer counts as readable, so that c-ares reads it and learns why.
std::vector<ReadySocket> waitForSockets(const std::vector<WatchedSocket>& sockets, WakeSignal& wake,
                                        std::optional<std::chrono::milliseconds> timeout);

}  // namespace dnslens
