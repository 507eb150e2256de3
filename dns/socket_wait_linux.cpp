/*
 * Sleeps in poll on the caller's sockets plus an eventfd, so that another thread can cut the sleep
 * short by writing to it. A raise adds to the eventfd's counter, which stays readable until a wait
 * that sees it reads it back to zero; a raise made between two waits therefore ends the next one
 * at once.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "dns/socket_wait.h"

namespace dnslens {

// One eventfd is both ends.
WakeSignal::WakeSignal() : read_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), write_(read_) {}

WakeSignal::~WakeSignal() {
  if (read_ >= 0) close(read_);
}

bool WakeSignal::usable() const {
  return read_ >= 0;
}

void WakeSignal::raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t wrote = write(write_, &one, sizeof one);
}

void WakeSignal::clear() {
  std::uint64_t count = 0;
  // One read returns the whole sum and resets it: after three raises count is 3.
  [[maybe_unused]] const ssize_t got = read(read_, &count, sizeof count);
}

std::vector<ReadySocket> waitForSockets(const std::vector<WatchedSocket>& sockets, WakeSignal& wake,
                                        std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size() + 1);
  for (const auto& socket : sockets) {
    const short wanted = static_cast<short>(((socket.events & ARES_FD_EVENT_READ) ? POLLIN : 0) |
                                            ((socket.events & ARES_FD_EVENT_WRITE) ? POLLOUT : 0));
    fds.push_back({socket.fd, wanted, 0});
  }
  // The wake entry goes last, so that fds[i] stays the entry of sockets[i] in the loop below.
  fds.push_back({wake.read_, POLLIN, 0});
  const int waitMs = timeout ? static_cast<int>(timeout->count()) : -1;
  std::vector<ReadySocket> ready;
  if (poll(fds.data(), fds.size(), waitMs) <= 0) return ready;
  if (fds.back().revents != 0) wake.clear();
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const short got = fds[i].revents;
    unsigned int events = 0;
    if (got & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) events |= ARES_FD_EVENT_READ;
    if (got & POLLOUT) events |= ARES_FD_EVENT_WRITE;
    if (events != 0) ready.push_back({i, events});
  }
  return ready;
}

}  // namespace dnslens
