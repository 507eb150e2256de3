#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/mutex.h"
#include "kit/core/task_timer.h"

namespace dnslens {

// Each kind of desktop notice is paced on its own.
enum class NoticeKind : int {
  networkChange,
  interception,
  clientSubnet,
  validationLost,  // DNSSEC validated, then a forged signature accepted
  encryptionLost,  // encrypted, then plain
  nameRewriting,   // names that do not exist answered with an address
  dnsBypass,       // a VPN carries the traffic, the provider answers DNS
  ipv6Bypass,      // a VPN carries IPv4 alone, IPv6 leaves through the provider
};

struct Notice {
  std::string summary;
  std::string body;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// Paces the desktop notices: at most one new notice of a kind per `spacing`. A change within
// that time waits for its end and is then told together with every change since, so a network
// that flaps costs one notice a minute, and none when it has come back to what was last told.
// Safe from any thread.
class NoticeGate {
 public:
  static constexpr kit::Nanos spacing = std::chrono::minutes(1);
  // Writes a kind's notice: what changed since the last notice it wrote, which it then takes
  // as told; none when nothing has (a change undone meanwhile). Runs under the gate's lock.
  using Compose = std::function<std::optional<Notice>()>;

  // Hands a kind's notice to the desktop, where it must not replace another kind's; it runs
  // under the gate's lock, so it must return at once.
  using Show = std::function<void(NoticeKind kind, const Notice& notice)>;

  NoticeGate(std::shared_ptr<kit::TaskTimer> timer, Show show);
  ~NoticeGate();
  NoticeGate(const NoticeGate&) = delete;
  NoticeGate& operator=(const NoticeGate&) = delete;

  // What `kind` tells has changed: `compose` writes it now, or when the spacing since the
  // kind's last notice ends; a later change replaces a composer still waiting.
  void changed(NoticeKind kind, Compose compose) EXCLUDES(mu_);

 private:
  struct Lane {
    kit::MonoClock::time_point quietUntil = kit::MonoClock::time_point::min();
    Compose waiting;
  };

  void tell(NoticeKind kind, Lane& lane, const Compose& compose) REQUIRES(mu_);
  void tellDue() EXCLUDES(mu_);
  void arm() REQUIRES(mu_);

  const std::shared_ptr<kit::TaskTimer> timer_;
  const Show show_;
  kit::Mutex mu_;
  std::map<NoticeKind, Lane> lanes_ GUARDED_BY(mu_);
};

}  // namespace dnslens
