// winsock2.h must come before windows.h, which c-ares's header includes.
#include <winsock2.h>

#include "dns/socket_wait.h"
#include "kit/core/sockets.h"

namespace dnslens {
namespace {

// A UDP socket on the loopback, connected to itself: what one end sends, the same socket
// reads. None when Winsock gives none.
SOCKET selfConnectedSocket() {
  kit::startSockets();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof addr;
  u_long nonBlocking = 1;
  // Binding to port 0 lets the system pick a free port, and getsockname writes that port into
  // addr, so it has to come between bind and connect. Once connected, send needs no address and
  // datagrams from other senders are not delivered. Non-blocking mode is what lets clear() stop on
  // an empty queue.
  const bool made = bind(s, reinterpret_cast<sockaddr*>(&addr), size) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) == 0 &&
                    connect(s, reinterpret_cast<sockaddr*>(&addr), size) == 0 &&
                    ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
  if (made) return s;
  closesocket(s);
  return INVALID_SOCKET;
}

}  // namespace

WakeSignal::WakeSignal() : read_(selfConnectedSocket()), write_(read_) {}

WakeSignal::~WakeSignal() {
  if (read_ != INVALID_SOCKET) closesocket(read_);
}

bool WakeSignal::usable() const {
  return read_ != INVALID_SOCKET;
}

void WakeSignal::raise() {
  send(write_, "w", 1, 0);
}

void WakeSignal::clear() {
  char byte = 0;
  // Each raise is a datagram of its own: with three queued, three reads take them and the fourth
  // fails, which ends the loop.
  while (recv(read_, &byte, 1, 0) > 0) {
  }
}

std::vector<ReadySocket> waitForSockets(const std::vector<WatchedSocket>& sockets, WakeSignal& wake,
                                        std::optional<std::chrono::milliseconds> timeout) {
  std::vector<WSAPOLLFD> fds;
  fds.reserve(sockets.size() + 1);
  for (const auto& socket : sockets) {
    const short wanted =
        static_cast<short>(((socket.events & ARES_FD_EVENT_READ) ? POLLRDNORM : 0) |
                           ((socket.events & ARES_FD_EVENT_WRITE) ? POLLWRNORM : 0));
    fds.push_back({socket.fd, wanted, 0});
  }
  // Last, past the caller's sockets: with two of them it is fds[2], which the loop below does not
  // reach.
  fds.push_back({wake.read_, POLLRDNORM, 0});
  const INT waitMs = timeout ? static_cast<INT>(timeout->count()) : -1;
  std::vector<ReadySocket> ready;
  // A timeout and a failed call both give an empty list, and neither clears the wake signal.
  if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), waitMs) <= 0) return ready;
  if (fds.back().revents != 0) wake.clear();
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const short got = fds[i].revents;
    unsigned int events = 0;
    // Errors and hang-ups are reported unasked, so a socket watched only for writing can come back
    // as readable.
    if (got & (POLLRDNORM | POLLERR | POLLHUP | POLLNVAL)) events |= ARES_FD_EVENT_READ;
    if (got & POLLWRNORM) events |= ARES_FD_EVENT_WRITE;
    if (events != 0) ready.push_back({i, events});
  }
  return ready;
}

}  // namespace dnslens
