#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "checks/system/default_route.h"

namespace dnslens {
namespace {

// The default route that wins: its metric and the interfaces it leaves through.
struct DefaultRoute {
  std::uint32_t metric = 0;
  std::vector<int> interfaces;
};

// One request to the kernel's routing socket and the messages that answer it.
class RouteSocket {
 public:
  RouteSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    // The kernel answers at once; a bound keeps a wedged socket from holding the round.
    const timeval wait{2, 0};
    if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~RouteSocket() {
    if (fd_ >= 0) close(fd_);
  }
  RouteSocket(const RouteSocket&) = delete;
  RouteSocket& operator=(const RouteSocket&) = delete;

  // Sends `request` and hands each message of the answer to `each`; false when the request
  // failed or the answer could not be read whole.
  bool ask(const void* request, std::size_t size,
           const std::function<void(const nlmsghdr&)>& each) const {
    if (fd_ < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, request, size, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(size))
      return false;
    const std::uint32_t seq = static_cast<const nlmsghdr*>(request)->nlmsg_seq;
    alignas(nlmsghdr) std::array<char, 32 * 1024> buffer{};
    for (;;) {
      const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
      if (got <= 0) return false;
      auto left = static_cast<unsigned>(got);
      for (auto* h = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(h, left);
           h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_seq != seq) continue;
        if (h->nlmsg_type == NLMSG_DONE) return true;
        if (h->nlmsg_type == NLMSG_ERROR)
          return static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == 0;
        each(*h);
        if (!(h->nlmsg_flags & NLM_F_MULTI)) return true;
      }
    }
  }

 private:
  int fd_;
};

// The interfaces of a route's RTA_MULTIPATH attribute.
void addNexthops(const rtattr* attr, std::vector<int>& interfaces) {
  auto left = static_cast<int>(RTA_PAYLOAD(attr));
  for (auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attr));
       left >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) &&
       hop->rtnh_len <= left;
       left -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop))
    interfaces.push_back(hop->rtnh_ifindex);
}

// Which part of the address space a route covers: all of it, or a half (the two halves
// together win over the whole by being more specific, as OpenVPN routes a tunnel).
enum Span { whole, lowerHalf, upperHalf, spans };

// A unicast route of the main table covering all of the space or half of it, as one message
// of a route dump describes it, and which span.
std::optional<std::pair<Span, DefaultRoute>> mainDefault(const nlmsghdr& h) {
  if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
    return std::nullopt;
  const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&h));
  if (route->rtm_dst_len > 1 || route->rtm_type != RTN_UNICAST) return std::nullopt;
  std::uint32_t table = route->rtm_table;
  Span span = route->rtm_dst_len == 0 ? whole : lowerHalf;
  DefaultRoute found;
  auto left = static_cast<int>(RTM_PAYLOAD(&h));
  for (auto* attr = RTM_RTA(route); RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
    if (attr->rta_type == RTA_TABLE) std::memcpy(&table, RTA_DATA(attr), sizeof table);
    if (attr->rta_type == RTA_PRIORITY) std::memcpy(&found.metric, RTA_DATA(attr), 4);
    if (attr->rta_type == RTA_DST && span != whole && RTA_PAYLOAD(attr) > 0 &&
        (*static_cast<const unsigned char*>(RTA_DATA(attr)) & 0x80) != 0)
      span = upperHalf;
    if (attr->rta_type == RTA_OIF) {
      int index = 0;
      std::memcpy(&index, RTA_DATA(attr), sizeof index);
      found.interfaces.push_back(index);
    }
    if (attr->rta_type == RTA_MULTIPATH) addNexthops(attr, found.interfaces);
  }
  if (table != RT_TABLE_MAIN) return std::nullopt;
  return std::pair{span, std::move(found)};
}

// The route every address outside the more specific ones takes: both halves of the space
// when the main table has them, else its lowest-metric default route; a route with no
// interface when there is none. None when the routes cannot be read.
std::optional<DefaultRoute> preferredDefault(const RouteSocket& routes, unsigned char family) {
  struct {
    nlmsghdr header;
    rtmsg body;
  } request{};
  request.header = {NLMSG_LENGTH(sizeof(rtmsg)), RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP, 1, 0};
  request.body.rtm_family = family;
  std::array<std::optional<DefaultRoute>, spans> best;
  const bool read = routes.ask(&request, sizeof request, [&best](const nlmsghdr& h) {
    auto found = mainDefault(h);
    if (!found) return;
    auto& kept = best[found->first];
    if (!kept || found->second.metric < kept->metric) kept = std::move(found->second);
  });
  if (!read) return std::nullopt;
  if (best[lowerHalf] && best[upperHalf]) {
    DefaultRoute halves = std::move(*best[lowerHalf]);
    const auto& upper = best[upperHalf]->interfaces;
    halves.interfaces.insert(halves.interfaces.end(), upper.begin(), upper.end());
    return halves;
  }
  return best[whole].value_or(DefaultRoute{});
}

// Tun and WireGuard devices have no link layer; PPP and the IP-in-IP tunnels their own.
bool tunnelLink(unsigned short type, unsigned flags) {
  return (flags & IFF_POINTOPOINT) != 0 || type == ARPHRD_NONE || type == ARPHRD_PPP ||
         type == ARPHRD_TUNNEL || type == ARPHRD_TUNNEL6 || type == ARPHRD_IPGRE ||
         type == ARPHRD_SIT;
}

// Whether the interface `index` is a tunnel; none when it cannot be read.
std::optional<bool> tunnelInterface(const RouteSocket& links, int index) {
  struct {
    nlmsghdr header;
    ifinfomsg body;
  } request{};
  request.header = {NLMSG_LENGTH(sizeof(ifinfomsg)), RTM_GETLINK, NLM_F_REQUEST, 2, 0};
  request.body.ifi_family = AF_UNSPEC;
  request.body.ifi_index = index;
  std::optional<bool> tunnel;
  const bool read = links.ask(&request, sizeof request, [&tunnel](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWLINK || h.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&h));
    tunnel = tunnelLink(link->ifi_type, link->ifi_flags);
  });
  return read ? tunnel : std::nullopt;
}

}  // namespace

std::optional<bool> defaultRouteInTunnel(IpFamily family) {
  const RouteSocket kernel;
  const auto route = preferredDefault(kernel, family == IpFamily::v4 ? AF_INET : AF_INET6);
  if (!route) return std::nullopt;
  if (route->interfaces.empty()) return false;
  // Every path of a route shared over several interfaces goes through a tunnel, or it is no
  // tunnel's.
  for (const int index : route->interfaces) {
    const auto tunnel = tunnelInterface(kernel, index);
    if (!tunnel || !*tunnel) return tunnel;
  }
  return true;
}

}  // namespace dnslens
