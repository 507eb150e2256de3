#!/usr/bin/python3
"""The report program, corvane-dnslens-report, in private namespaces against the local responder
and stand-ins for public resolvers on the namespace's loopback (as checks_test.py has them):
its text against the window's own Ctrl+C report in the same namespace, its JSON against the
schema below, each exit status, the preference file's switches, and its command line. It gets
no system bus, and its home and configuration folders are the test's own.

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import importlib.util
import json
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path
from types import SimpleNamespace

from checks_test import GOOGLE_EGRESS, NOT_SENT, PUBLIC_ADDRESSES, honest_google, interceptor
from harness import (PREFERENCE_FILE, ProgramCase, binary_path, copied, enter_private_namespaces,
                     leave_private_namespaces, missing_prerequisite, new_workdir, read_log,
                     report_binary_path, run_report_program, run_suite, start_responder,
                     start_stand_ins, stop, wait_until)
from project import project_version  # noqa: E402  (tests/support, which harness puts on the path)

NETWORKS = {"type": ["array", "null"],
            "items": {"type": "object", "required": ["asn", "name"],
                      "properties": {"asn": {"type": "integer", "minimum": 0},
                                     "name": {"type": "string"}},
                      "additionalProperties": False}}
NULLABLE_TEXT = {"type": ["string", "null"]}

# What scripts may rely on; every keyword the program prints is listed here.
SCHEMA = {
    "type": "object",
    "required": ["program", "version", "result", "switches", "probe", "checks"],
    "additionalProperties": False,
    "properties": {
        "program": {"const": "corvane-dnslens"},
        "version": {"type": "string", "pattern": r"^\d+\.\d+\.\d+$"},
        "result": {"enum": ["nothing_wrong", "something_found", "could_not_tell"]},
        "switches": {
            "type": "object", "required": ["path_checks", "operator_lookups"],
            "additionalProperties": False,
            "properties": {"path_checks": {"type": "boolean"},
                           "operator_lookups": {"type": "boolean"}}},
        "probe": {
            "type": "object",
            "required": ["name", "succeeded", "error", "started_at", "query_ms", "addresses",
                         "configured_resolvers"],
            "additionalProperties": False,
            "properties": {
                "name": {"const": "whoami.akamai.net"},
                "succeeded": {"type": "boolean"},
                "error": NULLABLE_TEXT,
                "started_at": {"type": "string",
                               "pattern": r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$"},
                "query_ms": {"type": "integer", "minimum": 0},
                "addresses": {"type": "array", "items": {
                    "type": "object",
                    "required": ["address", "reverse_name", "networks", "answers_every_name"],
                    "additionalProperties": False,
                    "properties": {"address": {"type": "string"},
                                   "reverse_name": NULLABLE_TEXT,
                                   "networks": NETWORKS,
                                   "answers_every_name": {"type": "boolean"}}}},
                "configured_resolvers": {"type": "array", "items": {
                    "type": "object", "required": ["address", "zone", "via_systemd_resolved"],
                    "additionalProperties": False,
                    "properties": {"address": {"type": "string"}, "zone": NULLABLE_TEXT,
                                   "via_systemd_resolved": {"type": "boolean"}}}}}},
        "checks": {"type": "array", "items": {
            "type": "object", "required": ["check", "verdict", "text", "evidence"],
            "additionalProperties": False,
            "properties": {"check": {"type": "string"}, "verdict": {"type": "string"},
                           "text": NULLABLE_TEXT, "evidence": {"type": "object"}},
            "oneOf": [
                {"properties": {"check": {"const": "configured_resolver"},
                                "verdict": {"enum": ["own", "intercepted"]}}},
                {"properties": {
                    "check": {"const": "direct_probe"},
                    "verdict": {"enum": ["own", "intercepted", "no_answer", "unknown"]},
                    "evidence": {"required": ["server", "service", "egress", "egress_networks",
                                              "identity"],
                                 "properties": {"egress_networks": NETWORKS}}}},
                {"properties": {"check": {"const": "client_subnet"},
                                "verdict": {"enum": ["not_sent", "sent",
                                                     "sent_to_test_name_only", "unknown"]}}},
                {"properties": {"check": {"const": "dnssec"},
                                "verdict": {"enum": ["validated", "not_validated",
                                                     "cant_tell"]},
                                "evidence": {"required": ["answers", "stub_validates"]}}},
                {"properties": {"check": {"const": "transport"},
                                "verdict": {"enum": ["plain", "encrypted", "unknown"]},
                                "evidence": {"required": ["source"]}}},
                {"properties": {"check": {"const": "nonexistent_names"},
                                "verdict": {"enum": ["honest", "rewritten", "rewritten_in_path",
                                                     "answers_every_name", "unknown"]},
                                "evidence": {"required": ["names", "address", "server"]}}},
                {"properties": {"check": {"const": "designated_resolver"},
                                "verdict": {"enum": ["offers_encrypted_dns", "passed_on"]},
                                "evidence": {"required": ["server", "designations"]}}},
                {"properties": {"check": {"const": "traffic"},
                                "verdict": {"enum": ["same_network", "other_network",
                                                     "dns_bypasses_vpn", "ipv6_bypasses_vpn"]},
                                "evidence": {"required": ["family", "tunnel", "traffic",
                                                          "resolvers", "provider"]}}},
            ]}},
    },
}


# The lines that tell when: the status line's query time, the last update and the history's
# times of day.
TIME_LINE = re.compile(r"^(OK \u00b7 query took \d+ ms|Last updated: |  \d\d:\d\d:\d\d   )")


def without_time_lines(report):
    return [line for line in report.splitlines() if not TIME_LINE.match(line)]


class ReportTest(ProgramCase):
    def namespace(self, stand_ins=None, dnssec="validating", preferences=None, responder=True):
        """Private namespaces with the responder as the system's resolver (none when not
        `responder`), a stand-in on each address of `stand_ins` and `preferences` as the
        preference file."""
        workdir = new_workdir()
        self.addCleanup(shutil.rmtree, workdir, True)
        enter_private_namespaces(workdir, loopback=PUBLIC_ADDRESSES)
        self.addCleanup(leave_private_namespaces)
        s = SimpleNamespace(workdir=workdir, log=None, config=Path(workdir, "config"))
        s.config.mkdir()
        if preferences is not None:
            Path(s.config, PREFERENCE_FILE).parent.mkdir(parents=True)
            Path(s.config, PREFERENCE_FILE).write_text(preferences)
        s.stand_in_logs = start_stand_ins(self, workdir, stand_ins or {})
        if responder:
            proc, s.log = start_responder(workdir, "answer",
                                          extra_args=self.responder_args(workdir, dnssec))
            self.addCleanup(stop, proc)
        return s

    @staticmethod
    def responder_args(workdir, dnssec):
        """The system's resolver: the probe answered with 192.0.2.1, the subnet name with no
        subnet, the DNSSEC test names as a resolver of kind `dnssec`."""
        Path(workdir, "dnssec-kind").write_text(dnssec)
        Path(workdir, "probe.json").write_text(json.dumps({"A": ["192.0.2.1"], "AAAA": []}))
        return ["--answers-file", str(Path(workdir, "probe.json")),
                "--txt", "whoami.ds.akahelp.net", json.dumps(NOT_SENT),
                "--dnssec-file", str(Path(workdir, "dnssec-kind"))]

    def run_report(self, s, *arguments):
        """The report program's exit status, standard output and standard error, with the
        test's home and configuration folders and no system bus."""
        started = time.monotonic()
        done = run_report_program(s.workdir, *arguments)
        print(f"\n{self.id()}: {' '.join(arguments) or 'text'} report in "
              f"{time.monotonic() - started:.2f} s", file=sys.stderr)
        return done.returncode, done.stdout, done.stderr

    def json_report(self, s):
        """The JSON report, checked against the schema, and the exit status."""
        status, out, err = self.run_report(s, "--json")
        self.assertEqual(out.count("\n"), 1, "one line")
        self.assertTrue(out.isascii())
        document = json.loads(out)
        import jsonschema
        jsonschema.validate(document, SCHEMA)
        return status, document

    @staticmethod
    def verdicts(document):
        return {(c["check"], c["evidence"].get("server")): c["verdict"]
                for c in document["checks"]}

    def test_the_text_is_the_windows_report_and_the_json_says_the_same(self):
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        stand_ins = {"8.8.8.8": honest_google(), "1.1.1.1": interceptor()}
        # No session bus: the window tells no one of what it finds.
        s = self.launch("answer", loopback=PUBLIC_ADDRESSES,
                        before_start=lambda display: start_stand_ins(self, folder, stand_ins),
                        responder_args=self.responder_args(folder, "validating"),
                        extra_env={"DBUS_SESSION_BUS_ADDRESS":
                                   "unix:path=" + str(Path(folder, "no-session-bus"))})
        s.config = Path(s.workdir, "config")

        def complete():
            text = copied(s, "the window's report")
            return text if "Transport:" in text and "looking up" not in text else None
        window = wait_until(complete, 60, "the window's report after its round", interval=0.5)
        status, text, err = self.run_report(s)
        self.assertEqual(without_time_lines(text), without_time_lines(window), err)
        # One round cannot confirm an interception, as the window's second round does.
        self.assertIn("\n  1.1.1.1 (Cloudflare): intercepted (unconfirmed) \u2014 answered by "
                      "AS64500 DOC-NET-5, US instead of Cloudflare.", text)
        self.assertEqual(status, 1, "an interception was found")

        status, document = self.json_report(s)
        self.assertEqual((status, document["result"]), (1, "something_found"))
        checks = [line.strip() for line in
                  text.split("\nChecks:\n")[1].split("\nOK \u00b7")[0].splitlines()]
        self.assertEqual([c["text"] for c in document["checks"]], checks)
        self.assertEqual(document["probe"]["addresses"], [{
            "address": "192.0.2.1", "reverse_name": "ns1.upstream.test",
            "networks": [{"asn": 64500, "name": "DOC-NET-5, US"}],
            "answers_every_name": False}])
        direct = next(c for c in document["checks"] if c["evidence"].get("server") == "8.8.8.8")
        self.assertEqual(direct["evidence"]["egress"], [GOOGLE_EGRESS])
        self.assertEqual(direct["evidence"]["egress_networks"],
                         [{"asn": 15169, "name": "GOOGLE, US"}])

    def test_each_exit_status(self):
        rows = [
            # (what, stand-ins, DNSSEC kind, responder, status, result, verdicts it holds)
            ("nothing wrong", {"8.8.8.8": honest_google()}, "validating", True, 0,
             "nothing_wrong", {("direct_probe", "8.8.8.8"): "own",
                               ("direct_probe", "1.1.1.1"): "no_answer",
                               ("dnssec", None): "validated", ("client_subnet", None): "not_sent",
                               ("transport", None): "unknown"}),
            ("8.8.8.8 intercepted", {"8.8.8.8": interceptor()}, "validating", True, 1,
             "something_found", {("direct_probe", "8.8.8.8"): "intercepted"}),
            ("a forged signature accepted", {}, "accepting", True, 1, "something_found",
             {("dnssec", None): "not_validated"}),
            ("DNSSEC untold", {}, "silent", True, 2, "could_not_tell",
             {("dnssec", None): "cant_tell"}),
            ("no resolver", {}, "validating", False, 2, "could_not_tell",
             {("dnssec", None): "cant_tell"}),
        ]
        for what, stand_ins, dnssec, responder, status, result, verdicts in rows:
            with self.subTest(what):
                s = self.namespace(stand_ins, dnssec, responder=responder)
                got, document = self.json_report(s)
                self.assertEqual((got, document["result"]), (status, result))
                self.assertEqual(document["probe"]["succeeded"], responder)
                self.assertLessEqual(verdicts.items(), self.verdicts(document).items())
                # Nothing was written: not even the preference file's folder.
                self.assertEqual(list(s.config.iterdir()), [])
                self.assertFalse(Path(s.workdir, "home").exists())
                self.doCleanups()

    def test_without_path_checks_nothing_but_the_probe_and_its_operators_is_asked(self):
        s = self.namespace({"8.8.8.8": honest_google(), "1.1.1.1": honest_google()},
                           preferences='{"path_checks":false}\n')
        status, document = self.json_report(s)
        self.assertEqual((status, document["checks"]), (0, []))
        self.assertEqual(document["switches"], {"path_checks": False, "operator_lookups": True})
        for host, log in s.stand_in_logs.items():
            self.assertEqual(read_log(log), [], f"no direct question to {host}")
        asked = {q["qname"] for q in read_log(s.log)}
        self.assertFalse({name for name in asked if "akahelp" in name or "dnssec" in name})
        self.assertIn("1.2.0.192.origin.asn.cymru.com.", asked)
        status, text, _ = self.run_report(s)
        self.assertNotIn("\nChecks:\n", text)

    def test_without_operator_lookups_no_network_is_asked_for_and_none_is_told(self):
        s = self.namespace({"8.8.8.8": honest_google()},
                           preferences='{"operator_lookups":false}\n')
        status, document = self.json_report(s)
        self.assertFalse([q for q in read_log(s.log) if "cymru" in q["qname"]])
        self.assertIsNone(document["probe"]["addresses"][0]["networks"])
        # Whose network answered for 8.8.8.8 is then unknown: whether it was intercepted too.
        self.assertEqual(self.verdicts(document)[("direct_probe", "8.8.8.8")], "unknown")
        self.assertEqual((status, document["result"]), (2, "could_not_tell"))
        status, text, _ = self.run_report(s)
        self.assertIn("\n  192.0.2.1  operator unknown\n", text)


class CommandLineTest(unittest.TestCase):
    """Options that send nothing, run anywhere."""

    def run_report(self, *arguments):
        done = subprocess.run([str(report_binary_path()), *arguments], capture_output=True,
                              text=True, timeout=30)
        return done.returncode, done.stdout, done.stderr

    def test_help_version_and_wrong_arguments(self):
        rows = [
            # (arguments, status, what standard output starts with, standard error)
            (["--version"], 0, f"corvane-dnslens {project_version()}\n", ""),
            (["--help"], 0, "Usage: corvane-dnslens-report [--json]\n", ""),
            (["-h"], 0, "Usage: corvane-dnslens-report [--json]\n", ""),
            (["--jsn"], 2, "", "corvane-dnslens-report: unknown option '--jsn'\n"
                               "Try 'corvane-dnslens-report --help' for more information.\n"),
            (["--json", "now"], 2, "", "corvane-dnslens-report: unexpected argument 'now'\n"
                                       "Try 'corvane-dnslens-report --help' for more "
                                       "information.\n"),
        ]
        for arguments, status, out, err in rows:
            with self.subTest(arguments=arguments):
                got, stdout, stderr = self.run_report(*arguments)
                self.assertEqual((got, stderr), (status, err))
                self.assertTrue(stdout.startswith(out), stdout)
                self.assertEqual(stdout == "", status != 0)

    def test_output_that_cannot_be_written_is_a_failure(self):
        with open("/dev/full", "w") as full:
            done = subprocess.run([str(report_binary_path()), "--version"], stdout=full,
                                  stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertEqual(done.returncode, 2)
        self.assertTrue(done.stderr.startswith(
            "corvane-dnslens-report: cannot write to standard output: "), done.stderr)

    def test_the_help_states_every_exit_status(self):
        _, out, _ = self.run_report("--help")
        for status in ("0", "1", "2"):
            self.assertRegex(out, rf"\n  {status}  \w")


def main():
    missing = missing_prerequisite()
    if not missing and importlib.util.find_spec("jsonschema") is None:
        missing = "python3-jsonschema is not installed"
    if not missing and shutil.which("xclip") is None:
        missing = "xclip is not installed"
    return run_suite("e2e_report", missing, needed=[binary_path(), report_binary_path()])


if __name__ == "__main__":
    sys.exit(main())
