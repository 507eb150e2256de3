#include "checks/system/default_route.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace dnslens {
namespace {

// What Linux itself says of its preferred IPv4 default route, through Wine's Z: drive: whether
// its interface is a tunnel (point-to-point, or a link type without Ethernet); none off Wine.
std::optional<bool> linuxDefaultInTunnel() {
  std::ifstream routes("Z:/proc/net/route");
  std::string line, iface, best;
  std::getline(routes, line);  // the heading
  unsigned long bestMetric = 0;
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string destination, gateway, flags, refs, use, metric, mask;
    fields >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask;
    if (destination != "00000000" || mask != "00000000") continue;
    if (best.empty() || std::stoul(metric) < bestMetric) {
      best = iface;
      bestMetric = std::stoul(metric);
    }
  }
  if (!routes.eof()) return std::nullopt;
  if (best.empty()) return false;
  unsigned type = 0, linkFlags = 0;
  // The interfaces of the mounted /sys, which may be another network namespace's.
  std::ifstream typeFile("Z:/sys/class/net/" + best + "/type");
  std::ifstream flagsFile("Z:/sys/class/net/" + best + "/flags");
  if (!(typeFile >> type) || !(flagsFile >> std::hex >> linkFlags)) return std::nullopt;
  return (linkFlags & 0x10) != 0 || type != 1;  // IFF_POINTOPOINT; 1 is ARPHRD_ETHER
}

// The forwarding table and the interface entries read under Wine, which reflects the routes
// of the Linux it runs on.
TEST(DefaultRouteTest, ReadsEitherFamilyAndAgreesWithTheRoutesWineReflects) {
  const auto v4 = defaultRouteInTunnel(IpFamily::v4);
  ASSERT_TRUE(v4.has_value());
  EXPECT_TRUE(defaultRouteInTunnel(IpFamily::v6).has_value());
  const auto seen = linuxDefaultInTunnel();
  if (!seen)
    GTEST_SKIP() << "no Linux routes to compare with: not under Wine, or /sys is another's";
  EXPECT_EQ(*v4, *seen);
}

}  // namespace
}  // namespace dnslens
