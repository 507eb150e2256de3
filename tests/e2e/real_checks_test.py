#!/usr/bin/python3
"""The path checks through the real program under Xvfb, against Debian's own DNS servers: a
provider's network in a namespace of its own (real_dns.py) behind the program's, with a signed
root of the test's own, validating or non-validating unbound as the system's resolver,
stand-ins for Google and Cloudflare, and a router that redirects or drops what is sent to them.

Every scenario runs in a process of its own, since its namespaces are the process's, and the
scenarios run side by side; `real_checks_test.py -v RealChecksTest.test_NAME` runs one alone.

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import shutil
import sys
import unittest
from dataclasses import dataclass, field
from pathlib import Path

from harness import ProgramCase, new_workdir
from real_dns import (CLOUDFLARE_EGRESS, FRONT, GOOGLE_EGRESS, INTERCEPTOR, PROVIDER_EGRESS,
                      PUBLIC_DIRECT, RESOLVER, RESOLVER6, Network, block, redirect,
                      run_scenarios, start_dnsmasq, start_root_server, start_slow_front,
                      start_unbound, start_who_server, unrelated_anchor)


def own(server, service, network):
    return f"{server} ({service}): not intercepted \u2014 answered by {service} itself ({network})"


def google_own(server):
    return own(server, "Google Public DNS", "AS15169 GOOGLE, US")


def cloudflare_own(server):
    return own(server, "Cloudflare", "AS13335 CLOUDFLARENET, US")


def no_answer(server, service):
    return (f"{server} ({service}): no answer \u2014 DNS sent straight to it got no reply: this "
            "network blocks DNS to outside servers, or the service cannot be reached")


def intercepted_unconfirmed(server, service, by):
    """A first round's interception: the suite runs one round."""
    return (f"{server} ({service}): intercepted (unconfirmed) \u2014 answered by {by} instead of "
            f"{service}. Something on your network (router, provider) answers DNS sent to other "
            "servers. To reach the real server, use encrypted DNS (DNS over TLS or HTTPS), which "
            "nothing on the way can answer in its place.")


GOOGLE_OWN = google_own("8.8.8.8")
CLOUDFLARE_OWN = cloudflare_own("1.1.1.1")
# Text of a line that calls the path intercepted, confirmed or not, and of no other.
INTERCEPTED = ": intercepted"
PROVIDER = "AS64500 EXAMPLE-ISP - Example Broadband, ZZ"
# The provider's unbound sets the AD flag, and no system bus tells of a stub.
VALIDATED = ("DNSSEC: validated \u2014 your resolver refused forged answers: it checks the "
             "signatures that prove answers genuine")
PORTAL_ADDRESS = "192.0.2.200"
EVERY_NAME = ("answers every name, even one that cannot exist: a login page or filter, not a "
              "resolver")
# What unbound forwards of the program's address: its /24.
CLIENT_SUBNET = "10.53.1.0/24"
NOT_VALIDATED = ("DNSSEC: not validated \u2014 a forged signature was accepted for "
                 "dnssec-failed.org and fail01.dnssec.works. Forged answers can reach you: "
                 "nothing checks the signatures that prove an answer genuine. Use a resolver "
                 "that validates DNSSEC.")
CANT_TELL = "DNSSEC: can't tell whether forged answers are refused"


def internet(network, validating=True, anchor=None, subnet=False):
    """The root, the who-asked and Team Cymru server, Google's and Cloudflare's stand-ins, and
    the provider's resolver: validating with the root's key (or `anchor`), or not at all, and
    forwarding its clients' subnet with `subnet`."""
    root_anchor = start_root_server(network)
    start_who_server(network)
    start_unbound(network, "google", "8.8.8.8", GOOGLE_EGRESS)
    start_unbound(network, "cloudflare", "1.1.1.1", CLOUDFLARE_EGRESS, identity="FRA")
    start_unbound(network, "resolver", RESOLVER, PROVIDER_EGRESS,
                  trust_anchor=(anchor or root_anchor) if validating else None, subnet=subnet)


def honest_path(network):
    internet(network)


def non_validating_resolver(network):
    internet(network, validating=False)


def subnet_forwarding_resolver(network):
    internet(network, subnet=True)


def redirecting_router(network):
    internet(network)
    start_dnsmasq(network, "router", INTERCEPTOR, "--server=" + RESOLVER)
    redirect(network, PUBLIC_DIRECT, INTERCEPTOR)


def blocking_firewall(network):
    internet(network)
    block(network, PUBLIC_DIRECT)


def servfail_everywhere(network):
    """A validating resolver whose trust anchor is not the root's key answers every name with
    SERVFAIL, and the router sends 8.8.8.8 and 1.1.1.1 to it too."""
    internet(network, anchor=unrelated_anchor(network))
    redirect(network, PUBLIC_DIRECT, RESOLVER)


def captive_portal(network):
    """The system's resolver answers every name with one address, as a login page does."""
    internet(network)
    start_dnsmasq(network, "portal", INTERCEPTOR, "--address=/#/" + PORTAL_ADDRESS)


def validator_slow_to_refuse(network):
    """The provider's validating resolver behind dnsdist, which holds back its refusal of
    one wrongly signed name for 2.5 s: well within what a refusal may take."""
    internet(network)
    start_slow_front(network, "front", FRONT, RESOLVER, {"fail01.dnssec.works.": 2500})


@dataclass
class Scenario:
    build: object  # builds the provider's network: function(Network)
    lines: list  # lines the report must hold, indented as its sections indent them
    absent: list = field(default_factory=list)  # text the report must not hold
    header: str = ""  # the report's resolver line must end so
    resolver: str = RESOLVER  # the system's resolver
    preferences: str = None  # the preference file, when the program is to find one
    ipv6: bool = False  # the program's network has global IPv6 addresses too
    fault: str = ""  # why the program fails it today: the scenario is skipped


SCENARIOS = {
    "honest_path_over_ipv4": Scenario(
        honest_path,
        [GOOGLE_OWN, CLOUDFLARE_OWN,
         "Client subnet: not sent \u2014 your resolver keeps the start of your address, which "
         "shows roughly where you are, from the name servers of the sites you look up", VALIDATED,
         "Transport: plain text \u2014 the system resolver does not encrypt. Anyone on the path "
         "(your network, your provider) can read the names you look up. To encrypt your "
         "lookups, use a resolver on this computer that does, such as systemd-resolved with DNS "
         "over TLS."],
        absent=[INTERCEPTED, "not validated"], header=f"sees it: {PROVIDER_EGRESS}"),
    "honest_path_over_ipv6": Scenario(
        honest_path,
        [GOOGLE_OWN, CLOUDFLARE_OWN,
         google_own("2001:4860:4860::8888"), cloudflare_own("2606:4700:4700::1111"),
         VALIDATED], absent=[INTERCEPTED], header=f"sees it: {PROVIDER_EGRESS}",
        resolver=RESOLVER6, ipv6=True),
    "non_validating_resolver": Scenario(
        non_validating_resolver, [GOOGLE_OWN, CLOUDFLARE_OWN, NOT_VALIDATED],
        absent=[INTERCEPTED]),
    "subnet_forwarding_resolver": Scenario(
        subnet_forwarding_resolver,
        [f"Client subnet: sent \u2014 your resolver hands {CLIENT_SUBNET}, the start of your "
         "address, to the name servers of every site you look up. They learn roughly where you "
         "are. To keep that to yourself, use a resolver that does not forward the client "
         "subnet.", VALIDATED, GOOGLE_OWN], absent=[INTERCEPTED]),
    "router_redirecting_public_resolvers": Scenario(
        redirecting_router,
        [intercepted_unconfirmed("8.8.8.8", "Google Public DNS", PROVIDER),
         intercepted_unconfirmed("1.1.1.1", "Cloudflare", PROVIDER), VALIDATED]),
    "firewall_dropping_public_resolvers": Scenario(
        blocking_firewall,
        [no_answer("8.8.8.8", "Google Public DNS"), no_answer("1.1.1.1", "Cloudflare"),
         VALIDATED],
        absent=[INTERCEPTED]),
    "servfail_everywhere": Scenario(
        servfail_everywhere,
        [no_answer("8.8.8.8", "Google Public DNS"), no_answer("1.1.1.1", "Cloudflare"),
         "Client subnet: can't tell whether sites learn where you are (the test name did not "
         "resolve: server failure)",
         CANT_TELL + " (the correctly signed dnssec.works did not resolve: server failure)"],
        absent=[INTERCEPTED], header="sees it: lookup failed"),
    "validator_slow_to_refuse": Scenario(
        validator_slow_to_refuse, [VALIDATED], absent=["can't tell"], resolver=FRONT,
        fault="c-ares asks again after a SERVFAIL and gives the retry a timeout from the "
              "server's recent average, so the slow refusal reads as i/o timeout"),
    "captive_portal_as_resolver": Scenario(
        captive_portal,
        [CANT_TELL + " (the resolver answers even a name that cannot exist, as a captive portal "
         "does). If this network has a sign-in page, sign in; the checks run again at the next "
         "refresh.", f"{PORTAL_ADDRESS}  {EVERY_NAME}"],
        absent=[f"sees it: {PORTAL_ADDRESS}\n", f"  {PORTAL_ADDRESS}  operator unknown\n"],
        header=f"sees it: unknown \u2014 {PORTAL_ADDRESS} {EVERY_NAME}", resolver=INTERCEPTOR),
    "redirected_google_without_operator_lookups": Scenario(
        redirecting_router,
        # The egress seen through 8.8.8.8 is the one the system's resolver left from.
        [intercepted_unconfirmed("8.8.8.8", "Google Public DNS", "192.0.2.53")],
        preferences='{"interval_seconds":300,"operator_lookups":false}\n'),
}


class RealChecksTest(ProgramCase):
    def check(self, scenario):
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)

        def before_start(display):
            network = Network(folder, scenario.ipv6)
            self.addCleanup(network.close)
            scenario.build(network)

        # No notices: the session bus is one that is not there.
        s = self.launch(None, before_start=before_start, resolver=scenario.resolver,
                        preferences=scenario.preferences, extra_env={
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(Path(folder, "no-session-bus"))})
        report = self.checked_report(s, [f"  {line}\n" for line in scenario.lines])
        for text in scenario.absent:
            self.assertNotIn(text, report)
        resolver_line = next(line for line in report.splitlines()
                             if line.startswith("Effective upstream resolver"))
        self.assertTrue(resolver_line.endswith(scenario.header), report)


for _name, _scenario in SCENARIOS.items():
    _test = (lambda self, s=_scenario: self.check(s))
    setattr(RealChecksTest, "test_" + _name,
            unittest.skip(_scenario.fault)(_test) if _scenario.fault else _test)


if __name__ == "__main__":
    sys.exit(run_scenarios(RealChecksTest, __file__, "e2e_real_checks"))
