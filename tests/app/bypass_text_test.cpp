#include "app/bypass_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/check_text.h"
#include "app/path_check_watch.h"

namespace dnslens {
namespace {

const AsOperator isp{64500, "EXAMPLE-ISP, US"};
const AsOperator vpn{64501, "EXAMPLE-VPN, NL"};
const AsOperator third{64502, "EXAMPLE-DNS, CH"};

using Networks = std::vector<AsOperator>;

TrafficFinding finding(TrafficVerdict verdict, bool tunnel, Networks traffic, Networks resolvers,
                       Networks provider) {
  return {IpFamily::v4,
          verdict,
          tunnel,
          false,
          {"198.51.100.7", std::move(traffic)},
          std::move(resolvers),
          std::move(provider)};
}

// Each line starts with what it is about and its verdict, then the evidence; a bypass says what
// to do.
TEST(TrafficText, EachVerdictNamesItsNetworks) {
  using V = TrafficVerdict;
  TrafficFinding ipv6 = finding(V::ipv6BypassesVpn, false, {isp}, {vpn}, {isp});
  ipv6.family = IpFamily::v6;
  ipv6.bothFamilies = true;
  ipv6.traffic.address = "2001:db8::7";
  ipv6.tunnelled = PublicEgress{"198.51.100.7", {vpn}};
  TrafficFinding sameV6 = finding(V::sameNetwork, false, {isp}, {isp}, {isp});
  sameV6.family = IpFamily::v6;
  sameV6.bothFamilies = true;
  const std::vector<std::pair<TrafficFinding, std::string>> cases = {
      {finding(V::sameNetwork, false, {isp}, {isp}, {isp}),
       "Traffic and DNS: same network \u2014 your traffic and your DNS leave through AS64500 "
       "EXAMPLE-ISP, US (198.51.100.7)"},
      {sameV6,
       "Traffic and DNS over IPv6: same network \u2014 your traffic and your DNS leave through "
       "AS64500 EXAMPLE-ISP, US (198.51.100.7)"},
      {finding(V::sameNetwork, true, {vpn}, {vpn}, {isp}),
       "VPN: same network \u2014 your traffic and your DNS leave through AS64501 EXAMPLE-VPN, NL "
       "(198.51.100.7)"},
      {finding(V::otherNetwork, false, {isp}, {third}, {isp}),
       "Traffic and DNS: DNS is answered by another network than your traffic \u2014 your "
       "traffic leaves through AS64500 EXAMPLE-ISP, US (198.51.100.7), while DNS is answered by "
       "AS64502 EXAMPLE-DNS, CH"},
      {finding(V::otherNetwork, true, {vpn}, {third}, {isp}),
       "VPN: DNS is answered by another network than your traffic \u2014 your traffic leaves "
       "through AS64501 EXAMPLE-VPN, NL (198.51.100.7), while DNS is answered by AS64502 "
       "EXAMPLE-DNS, CH, not by your provider AS64500 EXAMPLE-ISP, US"},
      {finding(V::otherNetwork, true, {vpn}, {isp}, {}),
       "VPN: DNS is answered by another network than your traffic \u2014 your traffic leaves "
       "through AS64501 EXAMPLE-VPN, NL (198.51.100.7), while DNS is answered by AS64500 "
       "EXAMPLE-ISP, US; whether that is your provider shows after a round without the VPN"},
      {finding(V::dnsBypassesVpn, true, {vpn}, {isp}, {isp}),
       "VPN: DNS bypasses your VPN \u2014 your traffic leaves through AS64501 EXAMPLE-VPN, NL "
       "(198.51.100.7), but your provider AS64500 EXAMPLE-ISP, US answers your DNS. Sites you "
       "visit can be seen by your provider. Let the VPN handle DNS, or block DNS outside it."},
      {ipv6,
       "VPN: IPv6 bypasses your VPN \u2014 your IPv4 traffic leaves through AS64501 EXAMPLE-VPN, "
       "NL (198.51.100.7), but your IPv6 traffic leaves through your provider AS64500 "
       "EXAMPLE-ISP, US (2001:db8::7). Sites you reach over IPv6 see your own address. Let the "
       "VPN carry IPv6, or turn IPv6 off while it runs."},
  };
  for (const auto& [f, line] : cases) EXPECT_EQ(lineOf(trafficWords(f)), line);
}

// A bypass is told once when it starts, not again while it lasts, and cleared when it ends;
// a round that learns no public network neither repeats nor clears it.
TEST(TrafficText, ABypassTurnsOnceAndItsNoticeSaysSo) {
  const auto report = [](std::vector<TrafficFinding> findings) {
    PathReport r;
    r.trafficFindings = std::move(findings);
    return r;
  };
  const auto bypass = finding(TrafficVerdict::dnsBypassesVpn, true, {vpn}, {isp}, {isp});
  const auto same = finding(TrafficVerdict::sameNetwork, false, {isp}, {isp}, {isp});
  CheckAlarms alarms;
  EXPECT_TRUE(alarms.after(report({same})).empty());
  const auto turned = alarms.after(report({bypass}));
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_EQ(turned[0].kind, NoticeKind::dnsBypass);
  EXPECT_FALSE(turned[0].cleared);
  // The line without its sentences, then what to do.
  EXPECT_EQ(
      checksNotice(turned),
      (Notice{"DNS bypasses your VPN", headOf(trafficWords(bypass)) +
                                           "\nLet the VPN handle DNS, or block DNS outside it."}));
  EXPECT_TRUE(alarms.after(report({bypass})).empty()) << "the same turn";
  EXPECT_TRUE(alarms.after(report({})).empty()) << "no public network learned";
  const auto ended = alarms.after(report({same}));
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].cleared);
  EXPECT_EQ(alarms.after(report({bypass})).size(), 1u) << "a new turn";
}

}  // namespace
}  // namespace dnslens
