#!/usr/bin/python3
"""The check of names that do not exist through the real program under Xvfb, in the provider's
network of real_dns.py: unbound answering honestly from the test's root, dnsmasq answering every
name as a login page does or giving .com names 0.0.0.0, unbound failing every name, dnsdist on
the way to 8.8.8.8 answering random .com names, and the scripted responder where no real server
plays the case (rewriting www.*.com only, names that hold no address) or where its log of every
question is what is checked (a search domain, fresh names, the switch off).

Every scenario runs in a process of its own, since its namespaces are the process's, and the
scenarios run side by side; `nxdomain_test.py -v NonexistentNamesTest.test_NAME` runs one alone.

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import html
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field

from harness import (PYTHON, RESPONDER, NotificationBus, ProgramCase, WaitTimeout, copied,
                     new_workdir, read_log, wait_until, x_env)
from real_dns import (CLOUDFLARE_EGRESS, FRONT, GOOGLE_EGRESS, INTERCEPTOR, PROVIDER_EGRESS,
                      RESOLVER, Network, redirect, run_scenarios, start_dnsmasq,
                      start_root_server, start_unbound, start_who_server, unrelated_anchor)

# The scripted responder, on the provider's side.
SCRIPTED = "10.53.0.40"
SEARCH_DOMAIN = "corp.example"
PAGE = "198.51.100.7"  # the responder's reverse table names it egress-7.upstream.test
PORTAL = "192.0.2.200"
IN_PATH = "198.51.100.9"
# The names a round asks that do not exist, as a server's log has them.
SYSTEM_COM = re.compile(r"www\.[a-z]{16}\.com\.")
SYSTEM_NET = re.compile(r"[a-z]{16}\.net\.")
# Seconds in which a notice that was going to come has come.
NOTICE_GRACE = 3.0

SUMMARY = "Names that do not exist are answered"
HONEST = "Nonexistent names: reported as not existing"
REWRITTEN = ("Nonexistent names: answered with 198.51.100.7 (egress-7.upstream.test) \u2014 "
             "mistyped addresses open a page your provider chooses instead of an error. Turn it "
             "off in your provider's settings, or use another resolver.")
EVERY_NAME = ("Nonexistent names: every name is answered with 192.0.2.200, even reserved ones "
              "\u2014 usually a Wi-Fi login page. Log in, then refresh.")
UNSPECIFIED = ("Nonexistent names: answered with 0.0.0.0 \u2014 mistyped addresses fail as "
               "unreachable instead of as not existing. Use a resolver that reports them as they "
               "are.")
PATH_REWRITTEN = ("Nonexistent names: answered with 198.51.100.9 on the way to 8.8.8.8 (Google "
                  "Public DNS) \u2014 something between you and Google Public DNS rewrites "
                  "answers. Ask whoever runs your network, or use encrypted DNS.")
GOOGLE_OWN = ("8.8.8.8 (Google Public DNS): not intercepted \u2014 answered by Google Public DNS "
              "itself (AS15169 GOOGLE, US)")


def internet(network, anchor=None):
    """The test's root, the who-asked server, Google's and Cloudflare's stand-ins and the
    provider's validating resolver, all answering names that do not exist with NXDOMAIN."""
    root_anchor = start_root_server(network)
    start_who_server(network)
    start_unbound(network, "google", "8.8.8.8", GOOGLE_EGRESS)
    start_unbound(network, "cloudflare", "1.1.1.1", CLOUDFLARE_EGRESS, identity="FRA")
    start_unbound(network, "resolver", RESOLVER, PROVIDER_EGRESS,
                  trust_anchor=anchor or root_anchor)


def scripted(network, address=SCRIPTED, name="scripted", rewrites=()):
    """The scripted responder on `address`, answering as --rewrite pairs `rewrites` say;
    returns its log."""
    if address == SCRIPTED:
        network.inside(["ip", "addr", "add", SCRIPTED + "/32", "dev", "lo"])
    log = network.workdir / f"{name}.jsonl"
    network.start(name, [PYTHON, str(RESPONDER), "--mode", "answer", "--log", str(log),
                         "--lifetime", "280", "--host", address,
                         *(arg for pair in rewrites for arg in ("--rewrite", *pair))], address)
    return log


def honest(network):
    internet(network)


def rewriting_www_com(network):
    return {"resolver": scripted(network, rewrites=[("www.*.com", PAGE)])}


def login_page(network):
    internet(network)
    start_dnsmasq(network, "portal", INTERCEPTOR, "--address=/#/" + PORTAL)


def unspecified_for_com(network):
    internet(network)
    start_dnsmasq(network, "blocker", INTERCEPTOR, "--address=/com/0.0.0.0",
                  "--server=" + RESOLVER)


def no_data(network):
    # Sixteen letters before .net: the probe name's own zone is left alone.
    return {"resolver": scripted(network, rewrites=[("www.*.com", "nodata"),
                                                    ("?" * 16 + ".net", "nodata")])}


def servfail_everywhere(network):
    """A validating resolver whose trust anchor is not the root's key fails every name, and
    the router sends 8.8.8.8 and 1.1.1.1 to it too."""
    internet(network, anchor=unrelated_anchor(network))
    redirect(network, ("8.8.8.8", "1.1.1.1"), RESOLVER)


def rewriting_on_the_way_to_google(network):
    """The router sends what goes to 8.8.8.8 through dnsdist, which answers random www .com
    names itself and passes everything else on to 8.8.8.8."""
    internet(network)
    conf = network.workdir / "rewriter.lua"
    conf.write_text("\n".join([
        f'setLocal("{FRONT}:53")',
        'newServer({address="8.8.8.8:53"})',
        'setSecurityPollSuffix("")',
        r'addAction(RegexRule("^www\\.[a-z]{16}\\.com\\.?$"), SpoofAction("' + IN_PATH + '"))',
    ]) + "\n")
    network.start("rewriter", ["dnsdist", "--supervised", "--disable-syslog", "-C", str(conf)],
                  FRONT)
    redirect(network, ("8.8.8.8",), FRONT)


def logged(network):
    """The scripted responder as the system's resolver, and another on 8.8.8.8, both logging
    every question."""
    return {"resolver": scripted(network),
            "8.8.8.8": scripted(network, "8.8.8.8", "google")}


def names_asked(entries, pattern):
    return [q["qname"] for q in entries if q["qtype"] == "A" and pattern.fullmatch(q["qname"])]


def no_suffixed_question(case, logs):
    entries = read_log(logs["resolver"])
    case.assertEqual([q["qname"] for q in entries if q["qname"].endswith(SEARCH_DOMAIN + ".")],
                     [])
    case.assertEqual(len(names_asked(entries, SYSTEM_COM)), 1, entries)
    case.assertEqual(len(names_asked(entries, SYSTEM_NET)), 1, entries)


def fresh_names_every_round(case, logs):
    entries = read_log(logs["resolver"])
    asked = names_asked(entries, SYSTEM_COM) + names_asked(entries, SYSTEM_NET)
    case.assertGreaterEqual(len(asked), 4, entries)
    case.assertEqual(len(set(asked)), len(asked), asked)


def reverse_name_asked(case, logs):
    entries = read_log(logs["resolver"])
    case.assertIn(("7.100.51.198.in-addr.arpa.", "PTR"),
                  {(q["qname"], q["qtype"]) for q in entries})
    case.assertEqual(len(names_asked(entries, SYSTEM_NET)), 1, "the .net name asked as well")


def nothing_asked(case, logs):
    entries = read_log(logs["resolver"])
    case.assertEqual(names_asked(entries, SYSTEM_COM) + names_asked(entries, SYSTEM_NET), [])
    # The question that told the responder was up is the test's own.
    case.assertEqual([q for q in read_log(logs["8.8.8.8"]) if q["qname"] != "localhost."], [])


@dataclass
class Scenario:
    build: object  # function(Network) -> the scripted responders' logs by role, or None
    line: str  # the line the report must hold; None: no such line
    resolver: str = RESOLVER  # the system's resolver
    others: list = field(default_factory=list)  # more lines the report must hold
    notice: bool = False  # whether the round raises the notice of rewritten names
    search: tuple = ()  # resolv.conf's search domains
    preferences: str = None
    rounds: int = 1
    wire: object = None  # function(case, logs): what went out


SCENARIOS = {
    "honest": Scenario(honest, HONEST, others=[GOOGLE_OWN]),
    "rewriting_www_com_only": Scenario(rewriting_www_com, REWRITTEN, resolver=SCRIPTED,
                                       notice=True, wire=reverse_name_asked),
    "every_name_as_a_login_page": Scenario(login_page, EVERY_NAME, resolver=INTERCEPTOR),
    "unspecified_address": Scenario(unspecified_for_com, UNSPECIFIED, resolver=INTERCEPTOR,
                                    notice=True),
    "no_data": Scenario(no_data, HONEST, resolver=SCRIPTED),
    "servfail": Scenario(servfail_everywhere, None,
                         others=["DNSSEC: can't tell whether forged answers are refused (the "
                                 "correctly signed dnssec.works did not resolve: server "
                                 "failure)"]),
    "rewritten_in_the_path": Scenario(rewriting_on_the_way_to_google, PATH_REWRITTEN,
                                      others=[GOOGLE_OWN], notice=True),
    "search_domain": Scenario(logged, HONEST, resolver=SCRIPTED, search=(SEARCH_DOMAIN,),
                              wire=no_suffixed_question),
    "fresh_names_every_round": Scenario(logged, HONEST, resolver=SCRIPTED, rounds=2,
                                        wire=fresh_names_every_round),
    "switched_off": Scenario(logged, None, resolver=SCRIPTED, rounds=2,
                             preferences='{"interval_seconds":300,"path_checks":false}\n',
                             wire=nothing_asked),
}


def refresh_until(s, done, what):
    """Presses F5 until `done()`: a press while the last cycle still runs does nothing."""
    def pressed():
        subprocess.run(["xdotool", "windowfocus", "--sync", str(s.window)],
                       env=x_env(s.display), check=True, timeout=30)
        subprocess.run(["xdotool", "key", "F5"], env=x_env(s.display), check=True, timeout=30)
        try:
            return wait_until(done, 5, what)
        except WaitTimeout:
            return False
    wait_until(pressed, 30, what)


def probes(log):
    return [q for q in read_log(log) if q["qname"] == "whoami.akamai.net." and q["qtype"] == "A"
            and q["answered"]]


class NonexistentNamesTest(ProgramCase):
    def check(self, scenario):
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        logs = {}

        def before_start(display):
            network = Network(folder)
            self.addCleanup(network.close)
            logs.update(scenario.build(network) or {})
            self.bus = NotificationBus(self, folder, display)
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address  # the program's
            self.addCleanup(os.environ.pop, "DBUS_SESSION_BUS_ADDRESS", None)

        s = self.launch(None, before_start=before_start, resolver=scenario.resolver,
                        preferences=scenario.preferences, search=scenario.search)
        if scenario.preferences:  # no check line to wait for: the probes tell the rounds
            self.wait_for_rounds(s, logs, scenario.rounds)
            report = copied(s, "the report")
        else:
            needed = [f"  {line}\n" for line in [scenario.line, *scenario.others] if line]
            report = self.checked_report(s, needed)
            for round_number in range(2, scenario.rounds + 1):
                refresh_until(s, lambda: all(
                    len(names_asked(read_log(logs["resolver"]), pattern)) >= round_number
                    for pattern in (SYSTEM_COM, SYSTEM_NET)), f"round {round_number}'s names")
        if scenario.line is None:
            self.assertNotIn("Nonexistent names", report)
        if scenario.wire:
            scenario.wire(self, logs)
        self.check_notice(scenario)

    def wait_for_rounds(self, s, logs, rounds):
        wait_until(lambda: probes(logs["resolver"]), 30, "the first probe")
        for round_number in range(2, rounds + 1):
            refresh_until(s, lambda: len(probes(logs["resolver"])) >= round_number,
                          f"probe {round_number}")
        time.sleep(NOTICE_GRACE)  # an observation window: no check may ask

    def check_notice(self, scenario):
        # The body goes out as markup.
        told = lambda: [(summary, html.unescape(body)) for summary, body in self.bus.notices()
                        if summary == SUMMARY]
        if scenario.notice:
            wait_until(told, 30, "the notice")
        time.sleep(NOTICE_GRACE)
        # The notice gives the line, then what to do on a line of its own.
        body = "\n".join(scenario.line.rsplit(". ", 1)) if scenario.notice else None
        self.assertEqual(told(), [(SUMMARY, body)] if scenario.notice else [])


for _name, _scenario in SCENARIOS.items():
    setattr(NonexistentNamesTest, "test_" + _name, lambda self, s=_scenario: self.check(s))


if __name__ == "__main__":
    sys.exit(run_scenarios(NonexistentNamesTest, __file__, "e2e_nxdomain",
                           ("dbus-daemon", "dbus-monitor", "dbus-send", "dunst")))
