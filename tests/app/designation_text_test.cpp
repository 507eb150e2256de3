/*
 * Checks the line shown for a DNS server that designates encrypted resolvers: what is offered, set
 * against how this computer's own lookups travel. Each case passes one resolver and, optionally,
 * the system's transport facts to designationLines. Without facts, or with an unknown transport,
 * the line states the offer alone. With a plain transport it can add that the offer goes unused
 * and which setting would change that.
 */
#include "app/check_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

using enum EncryptedDns;

const Designation dot{"dns.google", {tls}, std::nullopt, "", {}};
// Has the same name as dot, so the two merge into one offer that gives dns.google once. The path
// is not shown.
const Designation doh{"dns.google", {https}, std::nullopt, "/dns-query{?dns}", {}};

SystemDnsFacts facts(Transport transport, TransportSource source) {
  return {{transport, std::move(source)}, std::nullopt};
}

TEST(DesignationText, EachLineSaysWhatIsOfferedAgainstHowThisComputerAsks) {
  const std::string offered = "DNS over TLS and HTTPS (dns.google)";
  // The whole line where there is no advice to give; cases that name a setting append it to this
  // prefix.
  const std::string plain = "8.8.8.8: offers encrypted DNS, not used \u2014 " + offered +
                            "; this computer asks it in plain text";
  const DesignatedResolver google{"8.8.8.8", {dot, doh}, false};
  struct Case {
    DesignatedResolver resolver;
    std::optional<SystemDnsFacts> system;
    std::string line;
  };
  // A port is written only when it is not the usual one: 8853 follows doq.example, while 853, the
  // standard DNS over TLS port, is left out after dot.example.
  const Case cases[] = {
      {google, std::nullopt, "8.8.8.8: offers encrypted DNS \u2014 " + offered},
      {google,
       facts(Transport::encrypted, ResolvedTransport{DotMode::strict, AnswerTravel::encrypted}),
       "8.8.8.8: offers encrypted DNS, in use \u2014 " + offered},
      {google, facts(Transport::plain, SystemResolverTransport{}),
       plain + ". To encrypt your lookups to it, have systemd-resolved ask it with "
               "DNSOverTLS=opportunistic."},
      {google, facts(Transport::plain, ResolvedTransport{DotMode::off, AnswerTravel::plain}),
       plain + ". To encrypt your lookups to it, set DNSOverTLS=opportunistic in resolved.conf."},
      // Already asked to encrypt where it can: nothing more to switch on.
      {google,
       facts(Transport::plain, ResolvedTransport{DotMode::opportunistic, AnswerTravel::plain}),
       plain},
      {google, facts(Transport::plain, DohTransport{{}, {"8.8.8.8"}}),
       plain + ". To encrypt your lookups to it, turn DNS over HTTPS on in Windows' DNS "
               "settings."},
      // Windows tells how it reaches each server: this one over DNS over HTTPS, another not.
      {google, facts(Transport::plain, DohTransport{{{true, false, {"8.8.8.8"}}}, {"192.0.2.1"}}),
       "8.8.8.8: offers encrypted DNS, in use \u2014 " + offered},
      // systemd-resolved speaks no DNS over HTTPS.
      {{"9.9.9.9", {{"dns.quad9.net", {https}, std::nullopt, "/dns-query", {}}}, false},
       facts(Transport::plain, SystemResolverTransport{}),
       "9.9.9.9: offers encrypted DNS, not used \u2014 DNS over HTTPS (dns.quad9.net); this "
       "computer asks it in plain text"},
      {{"127.0.0.1", {dot}, false}, facts(Transport::unknown, LocalResolverTransport{}),
       "127.0.0.1: offers encrypted DNS \u2014 DNS over TLS (dns.google)"},
      {{"192.0.2.7",
        {{"doq.example", {quic, tls}, 8853, "", {}}, {"dot.example", {tls}, 853, "", {}}},
        false},
       std::nullopt,
       "192.0.2.7: offers encrypted DNS \u2014 DNS over QUIC and TLS (doq.example port 8853, "
       "dot.example)"},
      {{"192.168.1.1", {dot, doh}, true}, facts(Transport::plain, SystemResolverTransport{}),
       "192.168.1.1: no encrypted DNS of its own \u2014 it passes the question on, and "
       "dns.google answers for it"},
      // Names from the records are outside text.
      {{"192.0.2.7", {{"evil\n\x1b[31m.example", {tls}, std::nullopt, "", {}}}, false},
       std::nullopt,
       "192.0.2.7: offers encrypted DNS \u2014 DNS over TLS (evil??[31m.example)"},
  };
  // One resolver must give exactly one line, so the whole vector is compared and an extra line
  // fails too.
  for (const auto& c : cases)
    EXPECT_EQ(designationLines({c.resolver}, c.system), std::vector<std::string>{c.line}) << c.line;
}

}  // namespace
}  // namespace dnslens
