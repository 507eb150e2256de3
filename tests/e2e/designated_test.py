#!/usr/bin/python3
"""The designated resolvers (RFC 9462) through the real program under Xvfb: the system's
resolver is the scripted responder on an address of the private namespace's loopback,
answering `_dns.resolver.arpa` SVCB with records built here byte by byte (well formed or not),
or never, and the program gets no system bus; or Debian's DNS software in a provider's
namespace (real_dns.py) serving designations of its own: the real systemd-resolved asking over
TLS the provider's unbound (resolved_test.py), or dnsmasq as a router forwarding to the
stand-in on Google's address.

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import json
import os
import shutil
import struct
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

from harness import (ProgramCase, binary_path, centre, copied, missing_prerequisite,
                     new_workdir, park_pointer, pointer_to, read_log, refresh_button, run_suite,
                     settled_screenshot, wait_until)
from real_dns import (GOOGLE_EGRESS, INTERCEPTOR, RESOLVER, Network, start_dnsmasq,
                      start_root_server, start_unbound, start_who_server)
from resolved_test import (ROOT_VARIABLE, SERVER_NAME, STRICT, STUB, Resolved,
                           resolved_missing, start_tls_resolver, system_bus_address,
                           unpack_resolved)

DESIGNATION = "_dns.resolver.arpa."
SUBNET_NAME = "whoami.ds.akahelp.net."  # asked once a round
ROUND_END = "\n  DNSSEC: "
PUBLIC_RESOLVER = "192.0.2.53"  # no public service the program knows, and not private
PRIVATE_RESOLVER = "192.168.1.1"
# Seconds in which a question that was going to be asked has been.
GRACE = 3.0


def wire_name(name):
    labels = [label for label in name.split(".") if label]
    return b"".join(bytes([len(label)]) + label.encode() for label in labels) + b"\0"


def param(key, value):
    return struct.pack("!HH", key, len(value)) + value


def svcb(priority, target, alpn=(), port=None, dohpath=None, ipv4hint=()):
    """The rdata of one SVCB record, in hex."""
    data = struct.pack("!H", priority) + wire_name(target)
    if alpn:
        data += param(1, b"".join(bytes([len(a)]) + a.encode() for a in alpn))
    if port is not None:
        data += param(3, struct.pack("!H", port))
    if ipv4hint:
        data += param(4, b"".join(bytes(int(p) for p in a.split(".")) for a in ipv4hint))
    if dohpath is not None:
        data += param(7, dohpath.encode())
    return data.hex()


OFFERS = ": offers encrypted DNS"
NOT_OWN = ": no encrypted DNS of its own"
PLAIN = f"{PUBLIC_RESOLVER}{OFFERS}, not used \u2014 "
ASKED_PLAIN = "; this computer asks it in plain text"
# The system's resolver alone, as the program finds it without a system bus.
TO_ENCRYPT = (". To encrypt your lookups to it, have systemd-resolved ask it with "
              "DNSOverTLS=opportunistic.")
DOT = svcb(1, "dot.example", alpn=["dot"])
DOH = svcb(2, "dot.example", alpn=["h2", "h3"], dohpath="/dns-query{?dns}")


@dataclass
class Scenario:
    svcb: object  # the responder's --svcb: rdata in hex, "silent", or None for NXDOMAIN
    lines: list = field(default_factory=list)  # lines the report's Checks section must hold
    resolver: str = PUBLIC_RESOLVER  # the system's resolver, where the responder answers
    preferences: str = None  # the preference file, when the program is to find one
    svcb_delay: float = 0.0  # seconds the responder holds its answer back, within the deadline
    # Real DNS software in the provider's namespace, serving svcb in unbound's presentation
    # form: behind the real systemd-resolved strict over TLS to the provider's unbound, or
    # dnsmasq forwarding to the stand-in on Google's address.
    behind_resolved: bool = False
    forwarding_router: bool = False


SCENARIOS = {
    "none": Scenario(None),
    "no_data": Scenario([]),
    "dns_over_tls": Scenario(
        [DOT], [f"{PLAIN}DNS over TLS (dot.example){ASKED_PLAIN}{TO_ENCRYPT}"]),
    "dns_over_https": Scenario(
        [DOH], [f"{PLAIN}DNS over HTTPS (dot.example){ASKED_PLAIN}"]),
    "two_records_by_priority": Scenario(
        [DOH, DOT],
        [f"{PLAIN}DNS over TLS and HTTPS (dot.example){ASKED_PLAIN}{TO_ENCRYPT}"]),
    "a_port_of_its_own": Scenario(
        [svcb(1, "dot.example", alpn=["dot"], port=8853)],
        [f"{PLAIN}DNS over TLS (dot.example port 8853){ASKED_PLAIN}{TO_ENCRYPT}"]),
    "alias_mode": Scenario([svcb(0, "dot.example")]),
    "target_root": Scenario([svcb(1, ".", alpn=["dot"])]),
    "no_alpn": Scenario([svcb(1, "dot.example", port=853)]),
    # A parameter longer than its record: the whole reply is refused.
    "malformed": Scenario([svcb(1, "dot.example") + "0001002803646f74"]),
    "silent": Scenario("silent"),
    # Slower than the rest of the round, which does not wait for it: told by the next round.
    "a_slow_server": Scenario(
        [DOT], [f"{PLAIN}DNS over TLS (dot.example){ASKED_PLAIN}{TO_ENCRYPT}"], svcb_delay=2.5),
    "private_resolver_passing_it_on": Scenario(
        [svcb(1, "dns.google", alpn=["dot"], ipv4hint=["8.8.8.8", "8.8.4.4"]),
         svcb(2, "dns.google", alpn=["h2", "h3"], dohpath="/dns-query{?dns}",
              ipv4hint=["8.8.8.8", "8.8.4.4"])],
        [f"{PRIVATE_RESOLVER}{NOT_OWN} \u2014 it passes the question on, and dns.google answers "
         "for it"],
        resolver=PRIVATE_RESOLVER),
    "path_checks_off": Scenario([DOT], preferences='{"path_checks":false}\n'),
    "already_encrypted_behind_resolved": Scenario(
        [f'1 {SERVER_NAME}. alpn="dot" ipv4hint={RESOLVER}'],
        [f"{RESOLVER}{OFFERS}, in use \u2014 DNS over TLS ({SERVER_NAME})"],
        resolver=RESOLVER, behind_resolved=True),
    "a_router_forwarding_to_a_public_resolver": Scenario(
        ['1 dns.google. alpn="dot" ipv4hint=8.8.8.8,8.8.4.4',
         '2 dns.google. alpn="h2,h3" key7="/dns-query{?dns}" ipv4hint=8.8.8.8,8.8.4.4'],
        [f"{INTERCEPTOR}{NOT_OWN} \u2014 it passes the question on, and dns.google answers for "
         "it"],
        resolver=INTERCEPTOR, forwarding_router=True),
}


def designation_conf(records):
    """unbound's settings that serve `records` at _dns.resolver.arpa."""
    return '  local-zone: "resolver.arpa." static\n' + "".join(
        f"  local-data: '_dns.resolver.arpa. 60 IN SVCB {record}'\n" for record in records)


class DesignatedTest(ProgramCase):
    def check(self, scenario):
        if scenario.behind_resolved:
            s = self.launch_behind_resolved(scenario)
        elif scenario.forwarding_router:
            s = self.launch_forwarding_router(scenario)
        else:
            args = [] if scenario.svcb is None else ["--svcb", json.dumps(scenario.svcb)]
            s = self.launch("answer", resolver=scenario.resolver, loopback=(scenario.resolver,),
                            preferences=scenario.preferences,
                            responder_args=args + ["--svcb-delay", str(scenario.svcb_delay)])
        if scenario.preferences:
            self.check_nothing_asked(s)
            return
        # The DNSSEC line closes every round that asks.
        first = self.checked_report(s, [ROUND_END])
        if scenario.svcb_delay:
            self.assertNotIn(OFFERS, first, "the round waited for the slow answer")
            wait_until(lambda: any(q["answered"] for q in self.designation_questions(s)), 30,
                       "the slow answer")
        # An answer comes to the round it was asked in or, when slower than that round, to
        # the next.
        self.next_round(s)
        report = self.checked_report(s, [ROUND_END] + [f"  {line}\n" for line in scenario.lines])
        said = [line for line in report.splitlines() if OFFERS in line or NOT_OWN in line]
        self.assertEqual(said, [f"  {line}" for line in scenario.lines], report)
        if s.log:
            # Asked once: the second round, within the hour, kept what the first learned.
            asked = self.designation_questions(s)
            self.assertEqual([(q["qtype"], q["proto"]) for q in asked], [("SVCB", "udp")])
            if scenario.svcb == "silent":
                self.assertIsNone(asked[0]["answered"])

    @staticmethod
    def designation_questions(s):
        return [q for q in read_log(s.log) if q["qname"] == DESIGNATION]

    def next_round(self, s):
        """Refreshes; with the responder's log, waits until the next round has asked."""
        rounds = sum(q["qname"] == SUBNET_NAME for q in read_log(s.log)) if s.log else 0
        shot = wait_until(lambda: (lambda sh: sh if refresh_button(sh) else None)(
            settled_screenshot(s.display, s.window)), 30, "the refresh button enabled")
        pointer_to(s.display, s.window, *centre(refresh_button(shot)), click=True)
        park_pointer(s.display)
        if s.log:
            wait_until(lambda: sum(q["qname"] == SUBNET_NAME and q["answered"]
                                   for q in read_log(s.log)) > rounds, 30, "the next round")

    def launch_behind_resolved(self, scenario):
        why = resolved_missing()
        if why:
            if os.environ.get("CI") == "true":
                self.fail(why)
            self.skipTest(why)
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        root = os.environ.get(ROOT_VARIABLE)
        if not root:
            root, why = unpack_resolved(folder)
            if why:
                self.fail(why)

        def before_start(display):
            network = Network(folder)
            self.addCleanup(network.close)
            anchor = start_root_server(network)
            start_who_server(network)
            cert = start_tls_resolver(network, anchor, True, designation_conf(scenario.svcb))
            Resolved(self, root, folder, STRICT, cert, anchor)

        return self.launch(None, before_start=before_start, resolver=STUB, extra_env={
            "DBUS_SYSTEM_BUS_ADDRESS": system_bus_address(folder),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(Path(folder, "no-session-bus"))})

    def launch_forwarding_router(self, scenario):
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)

        def before_start(display):
            network = Network(folder)
            self.addCleanup(network.close)
            start_root_server(network)
            start_who_server(network)
            start_unbound(network, "google", "8.8.8.8", GOOGLE_EGRESS,
                          more_conf=designation_conf(scenario.svcb))
            start_dnsmasq(network, "router", INTERCEPTOR, "--server=8.8.8.8")

        return self.launch(None, before_start=before_start, resolver=INTERCEPTOR)

    def check_nothing_asked(self, s):
        wait_until(lambda: any(q["qtype"] == "TXT" and q["qname"].startswith("as64500")
                               for q in read_log(s.log)), 30, "the operator of the probe")
        time.sleep(GRACE)  # an observation window: no check may ask
        self.assertFalse(self.designation_questions(s))
        self.assertNotIn(OFFERS, copied(s, "the report"))


for _name, _scenario in SCENARIOS.items():
    setattr(DesignatedTest, "test_" + _name, lambda self, s=_scenario: self.check(s))


def main():
    missing = missing_prerequisite()
    if not missing and shutil.which("xclip") is None:
        missing = "xclip is not installed"
    with tempfile.TemporaryDirectory(prefix="dnslens-e2e-designated-") as folder:
        # Unpacked before any test enters namespaces that reach no package registry.
        if not missing and not resolved_missing() and not os.environ.get(ROOT_VARIABLE):
            root, why = unpack_resolved(folder)
            if root:
                os.environ[ROOT_VARIABLE] = str(root)
        return run_suite("e2e_designated", missing, needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
