/*
 * Checks what defaultRouteInTunnel reports against real kernel routes rather than canned text. The
 * test body builds a private network namespace, runs shell commands that change its routes one
 * step at a time, and records the answer for both families after each step. That transcript comes
 * back as one string and is compared with one built from the same table.
 */
#include "checks/system/default_route.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/in_child.h"

namespace dnslens {
namespace {

// An empty optional gets its own word, so a failed read can't pass for "direct".
std::string shown(std::optional<bool> tunnel) {
  if (!tunnel) return "unread";
  return *tunnel ? "tunnel" : "direct";
}

// Both families' default routes, as the reader sees them.
std::string routes() {
  return shown(defaultRouteInTunnel(IpFamily::v4)) + "/" +
         shown(defaultRouteInTunnel(IpFamily::v6));
}

// Into network namespace of our own, as its root; false when the system does not allow it.
bool ownNetwork() {
  // Both ids are read before unshare: in the new user namespace they have no mapping yet, and
  // getuid would return the overflow id.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // The kernel refuses an unprivileged gid_map write until setgroups is denied. Each temporary
  // stream closes at the end of its statement, so this write lands before the next.
  std::ofstream("/proc/self/setgroups") << "deny";
  // For uid 1000 this writes "0 1000 1": id 0 inside is 1000 outside, for a single id.
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  return true;
}

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The namespace's real routes, changed step by step the way a VPN changes them: an Ethernet-
// like link first, then a tun device taking the default route, or not quite.
TEST(DefaultRoute, ATunnelCountsOnlyWhenItHoldsTheMainTablesPreferredDefault) {
  struct Step {
    const char* what;
    const char* commands;
    const char* seen;
  };
  // The steps build on each other, so their order matters. The tun default of metric 100 loses to
  // the veth one of metric 0, while the later IPv6 one of metric 1 beats the veth's 1024. A /1
  // route is more specific than a default, so two of them outweigh it.
  const Step steps[] = {
      {"no default route", "ip link set lo up", "direct/direct"},
      {"a veth default of either family",
       "ip link add veth0 type veth peer name veth1 && ip link set veth1 up && "
       "ip link set veth0 up && ip addr add 10.9.0.2/24 dev veth0 && "
       "ip -6 addr add 2001:db8:9::2/64 dev veth0 nodad && "
       "ip route add default via 10.9.0.1 && ip -6 route add default via 2001:db8:9::1",
       "direct/direct"},
      {"a tun device with a default route of a lower preference",
       "ip tuntap add dev tun0 mode tun && ip link set tun0 up && "
       "ip route add default dev tun0 metric 100",
       "direct/direct"},
      {"a tun default route in a table of its own", "ip route add default dev tun0 table 51820",
       "direct/direct"},
      {"the IPv4 default through the tun device", "ip route replace default dev tun0",
       "tunnel/direct"},
      {"both families' through it", "ip -6 route replace default dev tun0 metric 1",
       "tunnel/tunnel"},
      {"IPv4's back on the veth", "ip route replace default via 10.9.0.1", "direct/tunnel"},
      {"half of the IPv4 space through the tun device", "ip route add 0.0.0.0/1 dev tun0",
       "direct/tunnel"},
      {"both halves through it, as OpenVPN routes a tunnel", "ip route add 128.0.0.0/1 dev tun0",
       "tunnel/tunnel"},
      {"IPv6's halves on the veth, over its tunnelled default",
       "ip -6 route add ::/1 via 2001:db8:9::1 && ip -6 route add 8000::/1 via 2001:db8:9::1",
       "tunnel/direct"},
  };
  const std::string got = kit::inChild([&steps] {
    if (!ownNetwork()) return std::string("skip");
    std::string seen;
    for (const auto& step : steps) {
      // Later steps need this one's routes, so the run stops here, and the returned text fails the
      // comparison and names the commands.
      if (!run(step.commands)) return "failed: " + std::string(step.commands);
      seen += std::string(step.what) + ": " + routes() + "\n";
    }
    return seen;
  });
  if (got == "skip") GTEST_SKIP() << "no network namespace of our own (unshare not permitted)";
  std::string expected;
  for (const auto& step : steps) expected += std::string(step.what) + ": " + step.seen + "\n";
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace dnslens
