#!/usr/bin/python3
"""Whether DNS bypasses a VPN, through the real program under Xvfb: stand-ins for Cloudflare and
Google answer on their public addresses given to the private namespace's loopback (Cloudflare's
answering whoami.cloudflare in class CHAOS with the address the test says the machine's traffic
leaves from), the system's resolver is the local responder, whose answers say where it leaves
from, and the namespace's default route goes over a veth pair, or through a tun device as a
VPN puts it. Notices go to a real notification daemon on a private bus.

Every scenario runs in a process of its own, since its namespaces are the process's, and the
scenarios run side by side; `bypass_test.py -v BypassTest.test_NAME` runs one alone.

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import json
import os
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

from harness import (NotificationBus, ProgramCase, binary_path, copied, missing_prerequisite,
                     new_workdir, read_log, run_suite, start_responder, stop, wait_until)
from real_dns import run_side_by_side

# Where the machine's own traffic leaves from, and where resolvers leave from, as the local
# responder's origin answers have it: the provider's network, a VPN's, a third party's.
ISP4, ISP6, VPN4, VPN6 = "192.0.2.2", "2001:db8:500::7", "198.51.100.7", "2001:db8:501::7"
ISP_DNS, VPN_DNS, THIRD_DNS = "192.0.2.1", "198.51.100.8", "203.0.113.9"
GOOGLE_DNS = "74.125.18.1"
CLOUDFLARE_EGRESS, OTHER_EGRESS = "172.68.1.1", "192.0.2.53"
ISP, VPN, THIRD = "AS64500 DOC-NET-5, US", "AS64501 DOC-NET-6, US", "AS64502 DOC-NET-7, US"
GOOGLE = "AS15169 GOOGLE, US"

# Where the veth's far end would be; nothing answers there, and nothing is sent there.
GATEWAY4, GATEWAY6 = "10.9.0.1", "2001:db8:9::1"

SAME = "same network \u2014 your traffic and your DNS leave through"
OTHER = "DNS is answered by another network than your traffic \u2014 your traffic leaves through"
# How every line of the traffic check starts, in the report.
ANY_TRAFFIC_LINE = ("\n  Traffic and DNS", "\n  VPN")
BYPASS_NOTICE, IPV6_NOTICE = "DNS bypasses your VPN", "IPv6 bypasses your VPN"
NETWORK_CHANGED = "The network answering DNS changed"
# Seconds in which a notice that was going to come has come.
NOTICE_GRACE = 3.0


def said(address):
    """Cloudflare's answer to whoami.cloudflare: one record of one string."""
    return [[address]]


@dataclass
class Step:
    """One round: the namespace as it is then, and what the round must show."""
    public: list = None  # Cloudflare's whoami.cloudflare records over 1.1.1.1; None: no answer
    public6: list = None  # the same over 2606:4700:4700::1111
    dns: str = ISP_DNS  # where the system's resolver leaves from: the probe's answer
    tunnel: str = ""  # the defaults through tun0: "" none, "v4" IPv4's, "both"
    cloudflare_egress: str = CLOUDFLARE_EGRESS  # where 1.1.1.1's answers leave from
    lines: list = field(default_factory=list)  # in the report's Checks
    heads: list = field(default_factory=list)  # lines of the report's Checks that start so
    absent: tuple = ()  # text the report must not hold
    notices: list = field(default_factory=list)  # every notice's summary so far


@dataclass
class Scenario:
    steps: list
    ipv6: bool = False  # the machine has global IPv6 and an IPv6 default route
    google_subnet: str = None  # the subnet Google's identity answer names
    preferences: str = None


def first_round(public=said(ISP4), **more):
    return Step(public=public, lines=[f"Traffic and DNS: {SAME} {ISP} ({ISP4})"], **more)


BYPASS_LINE = (f"VPN: DNS bypasses your VPN \u2014 your traffic leaves through {VPN} ({VPN4}), "
               f"but your provider {ISP} answers your DNS. Sites you visit can be seen by your "
               "provider. Let the VPN handle DNS, or block DNS outside it.")

SCENARIOS = {
    "same_network": Scenario([first_round()]),
    "public_resolver": Scenario([Step(
        public=said(ISP4), dns=GOOGLE_DNS,
        lines=[f"Traffic and DNS: {OTHER} {ISP} ({ISP4}), while DNS is answered by "
               f"{GOOGLE}"])]),
    "vpn_with_its_own_dns": Scenario([first_round(), Step(
        public=said(VPN4), dns=VPN_DNS, tunnel="v4",
        lines=[f"VPN: {SAME} {VPN} ({VPN4})"])]),
    "vpn_with_a_third_partys_dns": Scenario([first_round(), Step(
        public=said(VPN4), dns=THIRD_DNS, tunnel="v4",
        lines=[f"VPN: {OTHER} {VPN} ({VPN4}), while DNS is answered by {THIRD}, not by your "
               f"provider {ISP}"])]),
    # Told once; the next round finds the same and tells nothing; the VPN's own DNS clears it.
    "dns_bypass": Scenario([
        first_round(),
        Step(public=said(VPN4), tunnel="v4", lines=[BYPASS_LINE], notices=[BYPASS_NOTICE]),
        Step(public=said(VPN4), tunnel="v4", lines=[BYPASS_LINE], notices=[BYPASS_NOTICE]),
        Step(public=said(VPN4), dns=VPN_DNS, tunnel="v4", absent=("bypass",),
             lines=[f"VPN: {SAME} {VPN} ({VPN4})"], notices=[BYPASS_NOTICE])]),
    "started_with_the_vpn_up": Scenario([Step(
        public=said(VPN4), tunnel="v4",
        lines=[f"VPN: {OTHER} {VPN} ({VPN4}), while DNS is answered by {ISP}; whether that "
               "is your provider shows after a round without the VPN"])]),
    "ipv6_bypass": Scenario([
        Step(public=said(ISP4), public6=said(ISP6),
             lines=[f"Traffic and DNS over IPv4: {SAME} {ISP} ({ISP4})",
                    f"Traffic and DNS over IPv6: {SAME} {ISP} ({ISP6})"]),
        Step(public=said(VPN4), public6=said(ISP6), dns=VPN_DNS, tunnel="v4",
             lines=[f"VPN over IPv4: {SAME} {VPN} ({VPN4})",
                    f"VPN: IPv6 bypasses your VPN \u2014 your IPv4 traffic leaves through {VPN} "
                    f"({VPN4}), but your IPv6 traffic leaves through your provider {ISP} "
                    f"({ISP6}). Sites you reach over IPv6 see your own address. Let the VPN "
                    "carry IPv6, or turn IPv6 off while it runs."],
             notices=[IPV6_NOTICE]),
        Step(public=said(VPN4), public6=said(VPN6), dns=VPN_DNS, tunnel="both",
             lines=[f"VPN over IPv4: {SAME} {VPN} ({VPN4})",
                    f"VPN over IPv6: {SAME} {VPN} ({VPN6})"], notices=[IPV6_NOTICE])],
        ipv6=True),
    # 1.1.1.1 answered from another network: its word on the address is not Cloudflare's.
    "cloudflare_intercepted": Scenario([Step(
        public=said(ISP4), cloudflare_egress=OTHER_EGRESS, absent=ANY_TRAFFIC_LINE,
        heads=[f"1.1.1.1 (Cloudflare): intercepted (unconfirmed) \u2014 answered by {ISP}"])]),
    "no_chaos_answer": Scenario([Step(public=None, absent=ANY_TRAFFIC_LINE)]),
    "malformed_answers": Scenario([first_round()] + [
        Step(public=records, absent=ANY_TRAFFIC_LINE) for records in (
            [[ISP4], ["192.0.2.3"]], [["192.0.2.", "2"]], said(ISP6), said("your address"),
            said(ISP4 + " "))]),
    # Without Cloudflare's answer, the subnet Google's servers saw.
    "googles_subnet_alone": Scenario(
        [Step(public=None, lines=[f"Traffic and DNS: {SAME} {ISP} (192.0.2.0/24)"])],
        google_subnet="192.0.2.0/24"),
    "path_checks_off": Scenario(
        [Step(public=said(ISP4), absent=ANY_TRAFFIC_LINE)],
        preferences='{"interval_seconds":300,"path_checks":false}\n'),
}


def ip(*argv):
    subprocess.run(["ip", *argv], check=True, capture_output=True, timeout=30)


class BypassTest(ProgramCase):
    def check(self, scenario):
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        self.keep_session_bus()
        self.folder, self.scenario = Path(folder), scenario
        self.logs = {}
        loopback = ["8.8.8.8", "1.1.1.1"]
        if scenario.ipv6:
            loopback += ["2001:4860:4860::8888", "2606:4700:4700::1111"]
        self.write_answers(scenario.steps[0])
        s = self.launch(
            "answer", before_start=self.before_start, loopback=loopback,
            preferences=scenario.preferences,
            responder_args=["--answers-file", str(self.folder / "probe.json")])
        for number, step in enumerate(scenario.steps):
            if number:
                self.write_answers(step)
                self.apply_tunnel(step.tunnel)
                self.refresh(s)
            report = self.report_of_round(s, number + 1)
            for line in step.lines:
                self.assertIn(f"\n  {line}\n", report, f"round {number + 1}")
            for head in step.heads:
                self.assertIn(f"\n  {head}", report, f"round {number + 1}")
            for text in step.absent:
                self.assertNotIn(text, report, f"round {number + 1}")
            time.sleep(NOTICE_GRACE)  # an observation window: no other notice may come
            # The window, focused for each copy, shows a changed network itself.
            self.assertEqual([summary for summary, _ in self.bus.notices()
                              if summary != NETWORK_CHANGED], step.notices, f"round {number + 1}")
        self.check_questions()

    def before_start(self, display):
        """The stand-ins, the routes and the notification bus, inside the namespace."""
        self.routes()
        self.apply_tunnel(self.scenario.steps[0].tunnel)
        google = [["74.125.18.1"]] + (
            [[f"edns0-client-subnet {self.scenario.google_subnet}"]]
            if self.scenario.google_subnet else [])
        hosts = {"8.8.8.8": ("google", ["--txt", "o-o.myaddr.l.google.com", json.dumps(google)]),
                 "1.1.1.1": ("cloudflare", ["--txt", "id.server", '[["FRA"]]'])}
        if self.scenario.ipv6:
            hosts["2606:4700:4700::1111"] = ("cloudflare6", hosts["1.1.1.1"][1])
        for host, (name, args) in hosts.items():
            answers = self.folder / f"{name}-answers.json"
            if name == "google":
                answers.write_text(json.dumps({"A": [GOOGLE_DNS], "AAAA": []}))
            proc, self.logs[name] = start_responder(
                self.folder, "answer", host=host, name=name,
                extra_args=["--answers-file", str(self.folder / f"{name}-answers.json"),
                            "--txt-file", str(self.folder / f"{name}-txt.json"), *args])
            self.addCleanup(stop, proc)
        self.bus = NotificationBus(self, self.folder, display)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address  # the program's

    def routes(self):
        """A veth pair as the link to the provider, its far end the default gateway, and a tun
        device for the VPN."""
        ip("link", "add", "veth0", "type", "veth", "peer", "name", "veth1")
        for link in ("veth0", "veth1"):
            ip("link", "set", link, "up")
        ip("addr", "add", "10.9.0.2/24", "dev", "veth0")
        ip("tuntap", "add", "dev", "tun0", "mode", "tun")
        ip("link", "set", "tun0", "up")
        if self.scenario.ipv6:
            ip("-6", "addr", "add", "2001:db8:9::2/64", "dev", "veth0", "nodad")

    def apply_tunnel(self, tunnel):
        families = [("-4", GATEWAY4, tunnel in ("v4", "both"))]
        if self.scenario.ipv6:
            families.append(("-6", GATEWAY6, tunnel == "both"))
        for family, gateway, through_tun in families:
            via = ["dev", "tun0"] if through_tun else ["via", gateway, "dev", "veth0"]
            ip(family, "route", "replace", "default", *via)

    def write_answers(self, step):
        """The answers of the round to come: the probe's, and what the stand-ins say."""
        (self.folder / "probe.json").write_text(json.dumps({"A": [step.dns], "AAAA": []}))
        for name, records in (("cloudflare", step.public), ("cloudflare6", step.public6)):
            (self.folder / f"{name}-answers.json").write_text(
                json.dumps({"A": [step.cloudflare_egress], "AAAA": []}))
            (self.folder / f"{name}-txt.json").write_text(
                json.dumps({} if records is None else {"whoami.cloudflare": records}))
        (self.folder / "google-txt.json").write_text("{}")

    def report_of_round(self, s, number):
        """The report once round `number` is over: its last questions (the DNSSEC names) have
        been answered, or, with the checks off, its probe."""
        checks_on = self.scenario.preferences is None
        name = "dnssec.works." if checks_on else "whoami.akamai.net."
        wait_until(lambda: sum(q["qname"] == name and q["qtype"] == "A" and
                               q["answered"] is not None for q in read_log(s.log)) >= number,
                   60, f"round {number}")
        time.sleep(1.0)  # what follows is local: the round's lines set, and a frame
        return copied(s, "the report")

    def check_questions(self):
        """whoami.cloudflare goes to Cloudflare's servers alone, in class CHAOS without
        recursion, and nowhere with the checks off."""
        for name, log in self.logs.items():
            asked = [q for q in read_log(log) if q["qname"] == "whoami.cloudflare."]
            if name.startswith("cloudflare") and self.scenario.preferences is None:
                self.assertTrue(asked, name)
                self.assertEqual({(q["qtype"], q["qclass"], q["rd"]) for q in asked},
                                 {("TXT", "CH", False)}, name)
            else:
                self.assertEqual(asked, [], name)
            if self.scenario.preferences is not None:
                self.assertEqual(read_log(log), [], name)


for _name, _scenario in SCENARIOS.items():
    setattr(BypassTest, "test_" + _name, lambda self, s=_scenario: self.check(s))


def main():
    missing = missing_prerequisite()
    for tool in ("dbus-daemon", "dbus-monitor", "dbus-send", "dunst", "xclip"):
        if not missing and shutil.which(tool) is None:
            missing = f"{tool} is not installed"
    if missing or len(sys.argv) > 1:
        return run_suite("e2e_bypass", missing, needed=[binary_path()])
    return run_side_by_side(BypassTest, __file__)


if __name__ == "__main__":
    sys.exit(main())
