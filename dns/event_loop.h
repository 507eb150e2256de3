#pragma once

#include <ares.h>

#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "dns/socket_wait.h"
#include "kit/core/mutex.h"

namespace dnslens {

// The one thread that drives every c-ares channel of the program: it sleeps on the sockets of
// all of them at once and hands c-ares what came, and the earliest of their timeouts. It
// starts with the first channel, and when no question is outstanding it sleeps without a
// timeout, so an idle program never wakes. Safe from any thread.
//
// c-ares tells of its sockets under its channel's lock, which then takes this loop's lock; so
// the loop never calls into c-ares while it holds its own.
class DnsEventLoop {
 public:
  DnsEventLoop() = default;
  // Stops and joins the thread: no channel may be left.
  ~DnsEventLoop();
  DnsEventLoop(const DnsEventLoop&) = delete;
  DnsEventLoop& operator=(const DnsEventLoop&) = delete;

 private:
  friend class LoopedChannel;
  struct Channel {
    ares_channel_t* channel;
    std::map<ares_socket_t, unsigned int> sockets;  // what c-ares waits for on each
    bool driven = false;                            // by the loop, since drive()
  };
  struct Snapshot;

  std::uint64_t reserve() EXCLUDES(mu_);
  void attach(std::uint64_t id, ares_channel_t* channel) EXCLUDES(mu_);
  void drive(std::uint64_t id) EXCLUDES(mu_);
  // Returns once the loop uses the channel no more.
  void detach(std::uint64_t id) EXCLUDES(mu_);
  static void onSocketState(void* data, ares_socket_t fd, int readable, int writable);
  void socketState(std::uint64_t id, ares_socket_t fd, unsigned int events) EXCLUDES(mu_);

  void run() EXCLUDES(mu_);
  // Hands each channel attached now what came on its sockets of `waited`.
  void process(const Snapshot& waited, const std::vector<ReadySocket>& ready) EXCLUDES(mu_);
  // Marks every driven channel as in use until release(), and what their sockets wait for.
  Snapshot pin() EXCLUDES(mu_);
  void release() EXCLUDES(mu_);

  kit::Mutex mu_;
  kit::CondVar released_{mu_};
  std::uint64_t lastId_ GUARDED_BY(mu_) = 0;
  std::map<std::uint64_t, Channel> channels_ GUARDED_BY(mu_);
  bool pinned_ GUARDED_BY(mu_) = false;
  bool stopping_ GUARDED_BY(mu_) = false;
  std::thread thread_ GUARDED_BY(mu_);
  WakeSignal wake_;
};

// A c-ares channel driven by a DnsEventLoop, for as long as this lives.
class LoopedChannel {
 public:
  // Makes the channel with `options` (`mask` as ares_init_options takes it), telling `loop`
  // of its sockets.
  LoopedChannel(DnsEventLoop& loop, ares_options options, int mask);
  // Lets go of the loop, then destroys the channel.
  ~LoopedChannel();
  LoopedChannel(const LoopedChannel&) = delete;
  LoopedChannel& operator=(const LoopedChannel&) = delete;

  ares_channel_t* get() const { return channel_; }  // null when it could not be made
  // From now on the loop hands the channel what comes on its sockets. Until then the
  // questions sent on it only go out, so that all of a batch are sent before any answer is
  // read: c-ares shortens a try once a server has answered a few, and a question sent after
  // the quick answers of its own batch would get a fraction of its time.
  void drive() const { slot_.loop->drive(slot_.id); }
  ares_status_t status() const { return status_; }  // then why

 private:
  friend class DnsEventLoop;
  // What c-ares hands the loop with each socket it tells of.
  struct Slot {
    DnsEventLoop* loop;
    std::uint64_t id;
  };
  Slot slot_;
  ares_channel_t* channel_ = nullptr;
  ares_status_t status_ = ARES_SUCCESS;
};

}  // namespace dnslens
