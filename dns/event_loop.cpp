#include "dns/event_loop.h"

#include <chrono>
#include <vector>

namespace dnslens {

struct DnsEventLoop::Snapshot {
  std::vector<std::pair<std::uint64_t, ares_channel_t*>> channels;
  std::vector<WatchedSocket> sockets;
  std::vector<std::uint64_t> owners;  // the channel of each socket
};

namespace {

// The earliest timeout of `channels`, rounded up to whole milliseconds so that the loop does
// not wake just before it; none while no question is outstanding.
std::optional<std::chrono::milliseconds> earliestTimeout(
    const std::vector<std::pair<std::uint64_t, ares_channel_t*>>& channels) {
  std::optional<std::chrono::milliseconds> earliest;
  for (const auto& [id, channel] : channels) {
    timeval left{};
    if (ares_timeout(channel, nullptr, &left) == nullptr) continue;
    const auto ms = std::chrono::milliseconds(left.tv_sec * 1000 + (left.tv_usec + 999) / 1000);
    if (!earliest || ms < *earliest) earliest = ms;
  }
  return earliest;
}

}  // namespace

DnsEventLoop::~DnsEventLoop() {
  std::thread thread;
  {
    kit::MutexLock lock(mu_);
    stopping_ = true;
    thread.swap(thread_);
  }
  wake_.raise();
  if (thread.joinable()) thread.join();
}

std::uint64_t DnsEventLoop::reserve() {
  kit::MutexLock lock(mu_);
  return ++lastId_;
}

void DnsEventLoop::attach(std::uint64_t id, ares_channel_t* channel) {
  kit::MutexLock lock(mu_);
  auto& entry = channels_[id];
  entry.channel = channel;
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void DnsEventLoop::drive(std::uint64_t id) {
  {
    kit::MutexLock lock(mu_);
    const auto found = channels_.find(id);
    if (found != channels_.end()) found->second.driven = true;
  }
  wake_.raise();
}

void DnsEventLoop::detach(std::uint64_t id) {
  {
    kit::MutexLock lock(mu_);
    channels_.erase(id);
    while (pinned_) released_.wait();
  }
  wake_.raise();  // its sockets leave the wait
}

void DnsEventLoop::onSocketState(void* data, ares_socket_t fd, int readable, int writable) {
  const auto* slot = static_cast<const LoopedChannel::Slot*>(data);
  unsigned int events = ARES_FD_EVENT_NONE;
  if (readable) events |= ARES_FD_EVENT_READ;
  if (writable) events |= ARES_FD_EVENT_WRITE;
  slot->loop->socketState(slot->id, fd, events);
}

// Under the channel's lock, on whichever thread called into c-ares.
void DnsEventLoop::socketState(std::uint64_t id, ares_socket_t fd, unsigned int events) {
  {
    kit::MutexLock lock(mu_);
    // A channel being made or destroyed is not attached: its sockets are none of the loop's.
    const auto found = channels_.find(id);
    if (found == channels_.end()) return;
    if (events == ARES_FD_EVENT_NONE)
      found->second.sockets.erase(fd);
    else
      found->second.sockets[fd] = events;
  }
  wake_.raise();
}

DnsEventLoop::Snapshot DnsEventLoop::pin() {
  kit::MutexLock lock(mu_);
  pinned_ = true;
  Snapshot snapshot;
  for (const auto& [id, entry] : channels_) {
    if (!entry.driven) continue;
    snapshot.channels.emplace_back(id, entry.channel);
    for (const auto& [fd, events] : entry.sockets) {
      snapshot.sockets.push_back({fd, events});
      snapshot.owners.push_back(id);
    }
  }
  return snapshot;
}

void DnsEventLoop::release() {
  kit::MutexLock lock(mu_);
  pinned_ = false;
  released_.notifyAll();
}

void DnsEventLoop::run() {
  for (;;) {
    const Snapshot waiting = pin();
    const auto timeout = earliestTimeout(waiting.channels);
    release();
    const auto ready = waitForSockets(waiting.sockets, wake_, timeout);
    {
      kit::MutexLock lock(mu_);
      if (stopping_) return;
    }
    process(waiting, ready);
  }
}

// A channel detached while the loop slept is left alone.
void DnsEventLoop::process(const Snapshot& waited, const std::vector<ReadySocket>& ready) {
  const Snapshot now = pin();
  for (const auto& [id, channel] : now.channels) {
    std::vector<ares_fd_events_t> events;
    for (const auto& got : ready) {
      if (waited.owners[got.index] == id)
        events.push_back({waited.sockets[got.index].fd, got.events});
    }
    // With no event it still ends the questions whose time is up.
    ares_process_fds(channel, events.data(), events.size(), ARES_PROCESS_FLAG_NONE);
  }
  release();
}

LoopedChannel::LoopedChannel(DnsEventLoop& loop, ares_options options, int mask)
    : slot_{&loop, loop.reserve()} {
  // Without a way to wake the loop, a question would wait for ever.
  if (!loop.wake_.usable()) {
    status_ = ARES_ENOTINITIALIZED;
    return;
  }
  options.sock_state_cb = &DnsEventLoop::onSocketState;
  options.sock_state_cb_data = &slot_;
  status_ = static_cast<ares_status_t>(
      ares_init_options(&channel_, &options, mask | ARES_OPT_SOCK_STATE_CB));
  if (status_ == ARES_SUCCESS) {
    loop.attach(slot_.id, channel_);
    return;
  }
  if (channel_ != nullptr) ares_destroy(channel_);
  channel_ = nullptr;
}

LoopedChannel::~LoopedChannel() {
  if (channel_ == nullptr) return;
  slot_.loop->detach(slot_.id);
  ares_destroy(channel_);
}

}  // namespace dnslens
