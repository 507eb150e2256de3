#include "checks/system/doh_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

const TransportFinding local{Transport::unknown, LocalResolverTransport{}};

std::vector<ConfiguredResolver> resolvers(const std::vector<std::string>& addresses) {
  std::vector<ConfiguredResolver> out;
  for (const auto& address : addresses) out.push_back({address});
  return out;
}

TransportFinding doh(std::vector<DohGroup> encrypted, std::vector<std::string> plain) {
  const bool allEncrypted = !encrypted.empty() && plain.empty();
  return {allEncrypted ? Transport::encrypted : Transport::plain,
          DohTransport{std::move(encrypted), std::move(plain)}};
}

DohGroup automatic(std::vector<std::string> servers) {
  return {true, false, std::move(servers)};
}
DohGroup manual(std::vector<std::string> servers) {
  return {false, false, std::move(servers)};
}

TEST(DohTransportTest, NamesTheEncryptedServersAndHowByTheirFlags) {
  using namespace dohFlag;
  struct DohCase {
    const char* what;
    std::vector<DohSetting> settings;
    std::vector<std::string> configured;
    TransportFinding want;
  };
  const DohSetting cloudflareAuto{"1.1.1.1", automaticTemplate, true};
  const std::vector<DohCase> cases = {
      {"automatic template", {cloudflareAuto}, {"1.1.1.1"}, doh({automatic({"1.1.1.1"})}, {})},
      {"automatic without a template known for the address",
       {{"192.0.2.1", automaticTemplate, false}},
       {"192.0.2.1"},
       doh({}, {"192.0.2.1"})},
      {"manual template",
       {{"192.0.2.1", manualTemplate, false}},
       {"192.0.2.1"},
       doh({manual({"192.0.2.1"})}, {})},
      {"fallback allowed",
       {{"1.1.1.1", automaticTemplate | plainFallback, true}},
       {"1.1.1.1"},
       doh({{true, true, {"1.1.1.1"}}}, {})},
      {"flags off", {{"1.1.1.1", 0, true}}, {"1.1.1.1"}, doh({}, {"1.1.1.1"})},
      {"fallback bit alone", {{"1.1.1.1", plainFallback, true}}, {"1.1.1.1"}, doh({}, {"1.1.1.1"})},
      {"several addresses of one mode, each once",
       {cloudflareAuto,
        {"1.0.0.1", automaticTemplate, true},
        {"2606:4700:4700::1111", automaticTemplate, true}},
       {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1111"},
       doh({automatic({"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111"})}, {})},
      {"IPv6 written in upper case in the registry",
       {{"2001:DB8::53", manualTemplate, false}},
       {"2001:db8::53"},
       doh({manual({"2001:db8::53"})}, {})},
      {"modes grouped",
       {cloudflareAuto, {"192.0.2.1", manualTemplate, false}, {"1.0.0.1", automaticTemplate, true}},
       {"1.1.1.1", "192.0.2.1", "1.0.0.1"},
       doh({automatic({"1.1.1.1", "1.0.0.1"}), manual({"192.0.2.1"})}, {})},
      {"a configured server without a setting",
       {cloudflareAuto},
       {"1.1.1.1", "192.0.2.53"},
       doh({automatic({"1.1.1.1"})}, {"192.0.2.53"})},
      {"one interface encrypts, another not: the address alone cannot tell",
       {cloudflareAuto, {"1.1.1.1", 0, true}},
       {"1.1.1.1"},
       doh({}, {"1.1.1.1"})},
      {"a setting for a server no longer configured",
       {cloudflareAuto},
       {"192.0.2.53"},
       doh({}, {"192.0.2.53"})},
      {"configured unreadable: the settings speak",
       {cloudflareAuto},
       {},
       doh({automatic({"1.1.1.1"})}, {})},
      {"text that is no address stays out",
       {cloudflareAuto, {"caf\xc3\xa9", manualTemplate, false}},
       {"1.1.1.1", "dns.example", "caf\xc3\xa9"},
       doh({automatic({"1.1.1.1"})}, {})},
      {"nothing at all", {}, {}, doh({}, {})},
      {"a local resolver alone", {{"127.0.0.1", 0, false}}, {"127.0.0.1", "::1"}, local},
      {"a local resolver beside an encrypted server",
       {cloudflareAuto},
       {"127.0.0.1", "1.1.1.1"},
       doh({automatic({"1.1.1.1"})}, {"127.0.0.1"})},
      {"a local resolver beside a plain one",
       {},
       {"127.0.0.1", "192.0.2.53"},
       doh({}, {"127.0.0.1", "192.0.2.53"})},
  };
  for (const DohCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dohTransport(c.settings, resolvers(c.configured)), c.want);
  }
}

}  // namespace
}  // namespace dnslens
