#!/usr/bin/python3
"""The path checks through the real program under Xvfb: stand-ins for public resolvers answer on
public addresses given to the private namespace's loopback, the system's resolver is the local
responder (answering the DNSSEC test names as a validating resolver, one that accepts forged
signatures, or one that never answers them), and notices go to a real notification daemon on a
private bus. The program gets no system bus: the system's resolver service is never asked.

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import json
import os
import re
import shutil
import sys
import time
from pathlib import Path

from harness import (NotificationBus, ProgramCase, binary_path, bounding_box, copied,
                     missing_prerequisite, new_workdir, park_pointer, pointer_to, read_log,
                     refresh_button, run_suite, settled_screenshot, start_stand_ins,
                     tooltip_box, wait_until)

FOREGROUND = (0xC9, 0xD1, 0xD9)
# The loopback of the test's namespace carries these; nothing outside it is ever asked.
PUBLIC_ADDRESSES = ("8.8.8.8", "1.1.1.1", "2001:4860:4860::8888")
# Where the stand-ins say their queries leave from: Google's network, or another one, as the
# local responder's origin answers have it.
GOOGLE_EGRESS = "74.125.18.1"
OTHER_EGRESS = "192.0.2.53"
# Seconds in which a notice that was going to come has come.
NOTICE_GRACE = 3.0

# Asked with the DO bit: the names signed wrongly on purpose, the control, the one that cannot
# exist.
DNSSEC_NAMES = ("dnssec-failed.org.", "fail01.dnssec.works.", "dnssec.works.",
                "dnssec-check.invalid.")

# The lines without their sentences, as a notice lists them, and what a line or a notice says
# to do.
NOT_VALIDATED = ("DNSSEC: not validated \u2014 a forged signature was accepted for "
                 "dnssec-failed.org and fail01.dnssec.works")
VALIDATE = "Use a resolver that validates DNSSEC."
NOT_VALIDATED_LINE = (NOT_VALIDATED + ". Forged answers can reach you: nothing checks the "
                      "signatures that prove an answer genuine. " + VALIDATE)
VALIDATED = ("DNSSEC: validated \u2014 your resolver refused forged answers: it checks the "
             "signatures that prove answers genuine")
ENCRYPT = ("To reach the real server, use encrypted DNS (DNS over TLS or HTTPS), which nothing "
           "on the way can answer in its place.")
INTERCEPTED = (". Something on your network (router, provider) answers DNS sent to other "
               "servers. " + ENCRYPT)
NO_REPLY = (" \u2014 DNS sent straight to it got no reply: this network blocks DNS to outside "
            "servers, or the service cannot be reached")
FORWARDED = ("Client subnet: sent \u2014 your resolver hands 203.0.113.0/24, the start of your "
             "address, to the name servers of every site you look up")
KEEP_SUBNET = "To keep that to yourself, use a resolver that does not forward the client subnet."
FORWARDED_LINE = FORWARDED + ". They learn roughly where you are. " + KEEP_SUBNET

NOT_SENT = [["ns", OTHER_EGRESS], ["ip", "192.0.2.1"]]
SENT = [["ip", "192.0.2.1"], ["ecs", "203.0.113.0/24/0"], ["ns", OTHER_EGRESS]]


def google_own(server):
    return (f"{server} (Google Public DNS): not intercepted \u2014 answered by Google Public DNS "
            "itself (AS15169 GOOGLE, US)")


def intercepted(subject, service, unconfirmed=False):
    """The line of an interception by the responder's network, without its sentences."""
    verdict = "intercepted (unconfirmed)" if unconfirmed else "intercepted"
    return f"{subject}: {verdict} \u2014 answered by AS64500 DOC-NET-5, US instead of {service}"


def honest_google():
    return GOOGLE_EGRESS, ["--txt", "o-o.myaddr.l.google.com", json.dumps([[GOOGLE_EGRESS]])]


def interceptor():
    """Answers every public resolver's questions from another network, and knows no
    identity name."""
    return OTHER_EGRESS, []


class ChecksTest(ProgramCase):
    def launch_checks(self, stand_ins, subnet_records, preferences=None, resolver="127.0.0.1",
                      probe_answer="192.0.2.1", dnssec="validating"):
        """The program with a stand-in answering on each address of stand_ins (host to
        (egress, responder arguments)), the system's resolver on `resolver` answering the
        probe with probe_answer, the subnet name with subnet_records and the DNSSEC test
        names as a resolver of kind `dnssec` (held in self.dnssec_kind, which may change it
        meanwhile), and a notification daemon."""
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        self.keep_session_bus()

        def before_start(display):
            self.stand_in_logs = start_stand_ins(self, folder, stand_ins)
            self.bus = NotificationBus(self, folder, display)
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address  # the program's

        self.dnssec_kind = Path(folder, "dnssec-kind")
        self.dnssec_kind.write_text(dnssec)
        probe_answers = Path(folder, "probe.json")
        probe_answers.write_text(json.dumps({"A": [probe_answer], "AAAA": []}))
        return self.launch(
            "answer", before_start=before_start, preferences=preferences, resolver=resolver,
            loopback=PUBLIC_ADDRESSES,
            responder_args=["--answers-file", str(probe_answers),
                            "--txt", "whoami.ds.akahelp.net", json.dumps(subnet_records),
                            "--dnssec-file", str(self.dnssec_kind)])

    def second_round(self, s):
        """Refreshes once the last cycle is done; with a stand-in on 8.8.8.8, waits for the
        next round's direct probes of it."""
        log = self.stand_in_logs.get("8.8.8.8")
        before = len(read_log(log)) if log else 0
        self.refresh(s)
        if log:
            wait_until(lambda: len(read_log(log)) >= before + 2, 30,
                       "the next round's direct probes")

    def configured_label_tooltip(self, s):
        """The tooltip over the configured resolvers' text: the last line of text above the
        interval chooser."""
        shot = settled_screenshot(s.display, s.window)
        chooser = bounding_box(shot.find((0x16, 0x1B, 0x22)))
        text = shot.find(FOREGROUND, (0, 0, shot.width, chooser[1]))
        last_row = max(y for _, y in text)
        line = [(x, y) for x, y in text if last_row - y < 12]
        box = bounding_box(line)
        pointer = (box[0] + 3, (box[1] + box[3]) // 2)
        pointer_to(s.display, s.window, *pointer)
        shot = wait_until(lambda: (lambda sh: sh if tooltip_box(sh) else None)(
            settled_screenshot(s.display, s.window)), 30, "the tooltip")
        shot.save(Path(s.workdir, "configured-tooltip.ppm"))
        return tooltip_box(shot), pointer

    def test_honest_resolvers_give_no_verdict_and_silent_ones_no_answer(self):
        s = self.launch_checks({"8.8.8.8": honest_google(),
                                "2001:4860:4860::8888": honest_google()}, NOT_SENT)
        report = self.checked_report(s, [
            "\nChecks:\n",
            "  " + google_own("8.8.8.8") + "\n",
            "  1.1.1.1 (Cloudflare): no answer" + NO_REPLY + "\n",
            "  " + google_own("2001:4860:4860::8888") + "\n",
            "  2606:4700:4700::1111 (Cloudflare): no answer" + NO_REPLY + "\n",
            "  Client subnet: not sent \u2014 your resolver keeps the start of your address, "
            "which shows roughly where you are, from the name servers of the sites you look up\n"])
        self.assertNotIn(": intercepted", report)
        asked = {(q["qname"], q["qtype"], q["qclass"]) for q in read_log(self.stand_in_logs["8.8.8.8"])}
        # Google answered as itself: a name that does not exist follows.
        nonexistent = {q for q in asked if re.fullmatch(r"www\.[a-z]{16}\.com\.", q[0])}
        self.assertEqual([q[1:] for q in nonexistent], [("A", "IN")])
        self.assertEqual(asked - nonexistent, {("whoami.akamai.net.", "A", "IN"),
                                               ("o-o.myaddr.l.google.com.", "TXT", "IN")})
        time.sleep(NOTICE_GRACE)  # an observation window: no notice may come
        self.assertEqual(self.bus.notices(), [])

    def test_an_interceptor_is_named_in_the_tooltip_the_report_and_one_notice(self):
        s = self.launch_checks({"8.8.8.8": interceptor(), "1.1.1.1": interceptor()}, NOT_SENT)
        google = "8.8.8.8 (Google Public DNS)"
        # One round is not evidence enough: the line says so until the next one.
        self.checked_report(s, [
            "  " + intercepted(google, "Google Public DNS", unconfirmed=True) + INTERCEPTED + "\n",
            "  " + intercepted("1.1.1.1 (Cloudflare)", "Cloudflare", unconfirmed=True) +
            INTERCEPTED + "\n"])
        asked = {(q["qname"], q["qclass"]) for q in read_log(self.stand_in_logs["1.1.1.1"])}
        self.assertIn(("id.server.", "CH"), asked)
        (tip, pointer) = self.configured_label_tooltip(s)
        # Taller than the room below the pointer or above it: beside it.
        self.assertGreater(tip[0], pointer[0], "beside the pointer")
        self.assertGreater(tip[2] - tip[0], 400, "as wide as the intercepted line")
        park_pointer(s.display)

        self.second_round(s)  # which confirms it
        wait_until(self.bus.notices, 30, "the notice")
        report = self.checked_report(
            s, ["  " + intercepted(google, "Google Public DNS") + INTERCEPTED + "\n"])
        self.assertNotIn("(unconfirmed)", report)
        for _ in range(2):  # later rounds find the same: no second notice
            self.second_round(s)
        time.sleep(NOTICE_GRACE)
        notices = self.bus.notices()
        self.assertEqual(len(notices), 1, notices)
        self.assertEqual(notices[0][0], "Something on the network answers DNS")
        self.assertIn(intercepted(google, "Google Public DNS") + "\n", notices[0][1])
        self.assertTrue(notices[0][1].endswith("\n" + ENCRYPT), notices[0][1])

    def test_a_configured_public_resolver_answered_from_another_network(self):
        # The system's resolver is a stand-in on Google's address, whose answers leave from
        # another network and which knows no identity name.
        s = self.launch_checks({}, NOT_SENT, resolver="8.8.8.8", probe_answer=OTHER_EGRESS)
        subjects = [("Configured Google Public DNS", "Google Public DNS"),
                    ("8.8.8.8 (Google Public DNS)", "Google Public DNS")]
        report = self.checked_report(s, [
            "  " + intercepted(*subject, unconfirmed=True) + INTERCEPTED + "\n"
            for subject in subjects])
        self.assertIn("\nSystem-configured resolver(s):\n  8.8.8.8\nChecks:\n", report)
        self.second_round(s)  # one round is not evidence enough for a notice
        wait_until(self.bus.notices, 30, "the notice")
        time.sleep(NOTICE_GRACE)
        self.assertEqual(self.bus.notices(), [
            ("Something on the network answers DNS",
             "\n".join(intercepted(*subject) for subject in subjects) + "\n" + ENCRYPT)])

    def test_a_forwarded_subnet_shows_in_the_report_and_one_notice(self):
        s = self.launch_checks({}, SENT)
        self.checked_report(s, [
            "  8.8.8.8 (Google Public DNS): no answer" + NO_REPLY + "\n",
            "  " + FORWARDED_LINE + "\n"])
        wait_until(self.bus.notices, 30, "the notice")
        time.sleep(NOTICE_GRACE)
        self.assertEqual(self.bus.notices(), [
            ("Your resolver forwards your subnet", FORWARDED + "\n" + KEEP_SUBNET)])

    def test_an_interception_and_a_forwarded_subnet_give_a_notice_each(self):
        """The subnet's notice used to take the interception's place before it was shown."""
        s = self.launch_checks({"8.8.8.8": interceptor(), "1.1.1.1": interceptor()}, SENT)
        self.checked_report(s, ["  " + FORWARDED_LINE + "\n"])
        self.second_round(s)  # which confirms the interception
        wait_until(lambda: len(self.bus.notices()) >= 2, 30, "both notices")
        time.sleep(NOTICE_GRACE)
        self.assertEqual(sorted(summary for summary, _ in self.bus.notices()),
                         ["Something on the network answers DNS",
                          "Your resolver forwards your subnet"])
        self.assertEqual(self.bus.replaced_ids(), [0, 0], "neither replaces the other")

    def test_a_validating_resolver_gives_validated(self):
        s = self.launch_checks({}, NOT_SENT, dnssec="validating")
        report = self.checked_report(s, [
            "\n  " + VALIDATED + "\n",
            # A resolver on the machine itself, and no system bus to tell more.
            "  Transport: unknown \u2014 sent to a local resolver, whose upstream transport (how "
            "it passes lookups on) is not known\n"])
        self.assertNotIn("not validated", report)
        asked = {q["qname"]: q["do"] for q in read_log(s.log) if q["qtype"] == "A"}
        for name in DNSSEC_NAMES:
            self.assertIs(asked.get(name), True, f"{name} asked with the DO bit")
        time.sleep(NOTICE_GRACE)  # nothing was lost: no notice may come
        self.assertEqual(self.bus.notices(), [])

    def test_a_resolver_accepting_forged_signatures_gives_not_validated(self):
        s = self.launch_checks({}, NOT_SENT, dnssec="accepting")
        self.checked_report(s, ["\n  " + NOT_VALIDATED_LINE + "\n"])
        time.sleep(NOTICE_GRACE)  # not validated from the first round: nothing was lost
        self.assertEqual(self.bus.notices(), [])

    def test_validation_lost_gives_one_notice(self):
        s = self.launch_checks({}, NOT_SENT, dnssec="validating")
        self.checked_report(s, ["\n  " + VALIDATED + "\n"])
        self.dnssec_kind.write_text("accepting")
        for _ in range(2):  # the second round finds the same: no second notice
            before = len(read_log(s.log))
            self.refresh(s)
            wait_until(lambda: any(q["qname"] == "dnssec.works." and q["answered"]
                                   for q in read_log(s.log)[before:]), 30,
                       "the next round's DNSSEC questions")
        self.checked_report(s, ["\n  " + NOT_VALIDATED_LINE + "\n"])
        time.sleep(NOTICE_GRACE)
        self.assertEqual(self.bus.notices(), [("Your DNS answers are no longer validated",
                                               NOT_VALIDATED + "\n" + VALIDATE)])

    def test_silent_test_names_leave_it_untold(self):
        s = self.launch_checks({}, NOT_SENT, dnssec="silent")
        self.checked_report(s, [
            "\n  DNSSEC: can't tell whether forged answers are refused (the correctly signed "
            "dnssec.works did not resolve: i/o timeout)\n"])

    def test_with_path_checks_off_none_of_their_queries_is_sent(self):
        s = self.launch_checks({"8.8.8.8": honest_google(), "1.1.1.1": honest_google()}, SENT,
                               preferences='{"interval_seconds":300,"path_checks":false}\n')
        wait_until(lambda: any(q["qtype"] == "TXT" and q["qname"].startswith("as64500")
                               for q in read_log(s.log)), 30, "the operator of the probe")
        self.refresh(s)
        wait_until(lambda: sum(q["qname"] == "whoami.akamai.net." and q["qtype"] == "A"
                               for q in read_log(s.log)) >= 2, 30, "the second probe")
        time.sleep(NOTICE_GRACE)  # an observation window: no check may ask
        for host, log in self.stand_in_logs.items():
            self.assertEqual(read_log(log), [], host)
        self.assertFalse([q for q in read_log(s.log) if "akahelp" in q["qname"]])
        self.assertFalse([q for q in read_log(s.log) if "dnssec" in q["qname"]])
        report = copied(s, "the report")
        self.assertNotIn("(Google Public DNS):", report)
        self.assertNotIn("(Cloudflare):", report)
        self.assertNotIn("Client subnet", report)
        self.assertNotIn("DNSSEC:", report)


def main():
    missing = missing_prerequisite()
    for tool in ("dbus-daemon", "dbus-monitor", "dbus-send", "dunst", "xclip"):
        if not missing and shutil.which(tool) is None:
            missing = f"{tool} is not installed"
    return run_suite("e2e_checks", missing, needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
