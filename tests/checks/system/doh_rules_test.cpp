/*
 * Runs dohTransport over a table of DNS over HTTPS settings and configured servers, and checks the
 * transport it concludes and the sentence that explains it. The cases share no changing state, so
 * their order is free. Together they pin down a strict rule: one configured address that isn't
 * covered makes the whole finding plain, even when others are encrypted.
 */
#include "checks/system/doh_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

// Expected only where each configured server is a loopback address. Beside any other server, a
// loopback one counts as plain text.
constexpr const char* localText = "sent to a local resolver; its upstream transport is unknown";

TEST(DohTransportTest, NamesTheEncryptedServersAndHowByTheirFlags) {
  using namespace dohFlag;
  struct DohCase {
    const char* what;
    // Each setting holds an address, its flags and whether a template is known for that address.
    // The last matters to automatic mode only: manual mode with false still counts as encrypted.
    std::vector<DohSetting> settings;
    // Left empty, this stands for a list that could not be read, and the settings alone then
    // decide.
    std::vector<std::string> configured;
    TransportFinding want;
  };
  const DohSetting cloudflareAuto{"1.1.1.1", automaticTemplate, true};
  const std::vector<DohCase> cases = {
      {"automatic template",
       {cloudflareAuto},
       {"1.1.1.1"},
       {Transport::encrypted, "DNS over HTTPS (automatic template) for 1.1.1.1"}},
      {"automatic without a template known for the address",
       {{"192.0.2.1", automaticTemplate, false}},
       {"192.0.2.1"},
       {Transport::plain, "plain text"}},
      {"manual template",
       {{"192.0.2.1", manualTemplate, false}},
       {"192.0.2.1"},
       {Transport::encrypted, "DNS over HTTPS (manual template) for 192.0.2.1"}},
      {"fallback allowed",
       {{"1.1.1.1", automaticTemplate | plainFallback, true}},
       {"1.1.1.1"},
       {Transport::encrypted,
        "DNS over HTTPS (automatic template, may fall back to plain text) for 1.1.1.1"}},
      {"flags off", {{"1.1.1.1", 0, true}}, {"1.1.1.1"}, {Transport::plain, "plain text"}},
      {"fallback bit alone",
       {{"1.1.1.1", plainFallback, true}},
       {"1.1.1.1"},
       {Transport::plain, "plain text"}},
      {"several addresses of one mode, each once",
       {cloudflareAuto,
        {"1.0.0.1", automaticTemplate, true},
        {"2606:4700:4700::1111", automaticTemplate, true}},
       {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1111"},
       {Transport::encrypted,
        "DNS over HTTPS (automatic template) for 1.1.1.1, 1.0.0.1 and 2606:4700:4700::1111"}},
      {"IPv6 written in upper case in the registry",
       {{"2001:DB8::53", manualTemplate, false}},
       {"2001:db8::53"},
       {Transport::encrypted, "DNS over HTTPS (manual template) for 2001:db8::53"}},
      {"modes grouped",
       {cloudflareAuto, {"192.0.2.1", manualTemplate, false}, {"1.0.0.1", automaticTemplate, true}},
       {"1.1.1.1", "192.0.2.1", "1.0.0.1"},
       {Transport::encrypted,
        "DNS over HTTPS (automatic template) for 1.1.1.1 and 1.0.0.1; DNS over HTTPS (manual "
        "template) for 192.0.2.1"}},
      {"a configured server without a setting",
       {cloudflareAuto},
       {"1.1.1.1", "192.0.2.53"},
       {Transport::plain,
        "DNS over HTTPS (automatic template) for 1.1.1.1; plain text to 192.0.2.53"}},
      {"one interface encrypts, another not: the address alone cannot tell",
       {cloudflareAuto, {"1.1.1.1", 0, true}},
       {"1.1.1.1"},
       {Transport::plain, "plain text"}},
      {"a setting for a server no longer configured",
       {cloudflareAuto},
       {"192.0.2.53"},
       {Transport::plain, "plain text"}},
      {"configured unreadable: the settings speak",
       {cloudflareAuto},
       {},
       {Transport::encrypted, "DNS over HTTPS (automatic template) for 1.1.1.1"}},
      {"text that is no address stays out",
       {cloudflareAuto, {"caf\xc3\xa9", manualTemplate, false}},
       {"1.1.1.1", "dns.example", "caf\xc3\xa9"},
       {Transport::encrypted, "DNS over HTTPS (automatic template) for 1.1.1.1"}},
      {"nothing at all", {}, {}, {Transport::plain, "plain text"}},
      {"a local resolver alone",
       {{"127.0.0.1", 0, false}},
       {"127.0.0.1", "::1"},
       {Transport::unknown, localText}},
      {"a local resolver beside an encrypted server",
       {cloudflareAuto},
       {"127.0.0.1", "1.1.1.1"},
       {Transport::plain,
        "DNS over HTTPS (automatic template) for 1.1.1.1; plain text to 127.0.0.1"}},
      {"a local resolver beside a plain one",
       {},
       {"127.0.0.1", "192.0.2.53"},
       {Transport::plain, "plain text"}},
  };
  for (const DohCase& c : cases) {
    // Adds the case's label to a failure message, which would otherwise point at the same line for
    // every row.
    SCOPED_TRACE(c.what);
    // EXPECT rather than ASSERT, so one failing row doesn't hide the results of those after it.
    EXPECT_EQ(dohTransport(c.settings, c.configured), c.want);
  }
}

}  // namespace
}  // namespace dnslens
