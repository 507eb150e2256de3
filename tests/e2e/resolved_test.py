#!/usr/bin/python3
"""The transport and DNSSEC lines through the real program under Xvfb, against the real
systemd-resolved: the binary of the Debian package at the installed systemd's version,
unpacked into the suite's folder and never installed (an installed one would take over the
machine's resolver). It runs in the program's namespaces on a system bus of the test's own,
with /run an overlay of the namespace's (whatever it writes there stays in the test's
folder) holding the suite's root key as its trust anchor and a tmpfs on /run/systemd, and
asks unbound in the provider's namespace (real_dns.py), which serves DNS over TLS on 853 with
a certificate made for the test.

Every scenario runs in a process of its own, and the scenarios run side by side;
`resolved_test.py -v ResolvedTest.test_NAME` runs one alone (it unpacks the package itself).

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from harness import (ProgramCase, binary_path, copied, missing_prerequisite, new_workdir,
                     report_binary_path, run_report_program, run_suite, stop, wait_until)
from real_dns import (PROVIDER_EGRESS, RESOLVER, Network, answers, run_side_by_side,
                      run_unbound, start_root_server, start_who_server)

# Where the unpacked package is, once the parent process has unpacked it.
ROOT_VARIABLE = "DNSLENS_RESOLVED_ROOT"
STUB = "127.0.0.53"
SERVER_NAME = "dot.test"
# The program's side of the veth pair to the provider, as resolved sees it.
LINK = "lan"


def checks_section(report):
    """The lines of a report's Checks section."""
    lines = report.partition("\nChecks:\n")[2].splitlines()
    return lines[:next((i for i, line in enumerate(lines) if not line.startswith("  ")),
                       len(lines))]


def unpack_resolved(folder):
    """Downloads systemd-resolved at the installed systemd's version and unpacks it into
    folder; returns the unpacked root, or why that could not be done."""
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "systemd"],
                             capture_output=True, text=True)
    if version.returncode != 0:
        return None, "systemd is not installed"
    done = subprocess.run(["apt-get", "download", f"systemd-resolved={version.stdout}"],
                          cwd=folder, capture_output=True, text=True, timeout=120)
    packages = list(Path(folder).glob("systemd-resolved_*.deb"))
    if done.returncode != 0 or not packages:
        return None, "systemd-resolved could not be downloaded: " + done.stderr.strip()[-200:]
    root = Path(folder, "root")
    subprocess.run(["dpkg-deb", "-x", str(packages[0]), str(root)], check=True, timeout=60)
    return root, None


def start_tls_resolver(network, anchor, tls, more_conf=""):
    """unbound on RESOLVER, validating with anchor (not at all when it is None) and recursing
    from PROVIDER_EGRESS, on 53 and, with tls, DNS over TLS on 853 with a certificate for
    SERVER_NAME and RESOLVER, with more_conf (lines of its server section) too; returns the
    certificate, which resolved is told to trust."""
    workdir = network.workdir
    key, cert = workdir / "tls.key", workdir / "tls.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                    f"/CN={SERVER_NAME}", "-addext",
                    f"subjectAltName=DNS:{SERVER_NAME},IP:{RESOLVER}", "-keyout", str(key),
                    "-out", str(cert)], check=True, capture_output=True, timeout=60)
    validation = (f'  module-config: "validator iterator"\n  trust-anchor-file: "{anchor}"\n'
                  if anchor else '  module-config: "iterator"\n')
    listen = f"  interface: {RESOLVER}@53\n"
    if tls:
        listen += (f"  interface: {RESOLVER}@853\n  tls-port: 853\n"
                   f'  tls-service-key: "{key}"\n  tls-service-pem: "{cert}"\n')
    run_unbound(network, "tls-resolver", RESOLVER,
                f"{listen}  outgoing-interface: {PROVIDER_EGRESS}\n{validation}{more_conf}")
    return cert


BUS_CONFIG = """<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_type="*"/>
  </policy>
</busconfig>
"""


def system_bus_address(workdir):
    return "unix:path=" + str(Path(workdir, "system-bus"))


class Resolved:
    """systemd-resolved from the unpacked package on a private system bus, in the calling
    process's namespaces: /run is an overlay of the mount namespace's whose writes land on a
    tmpfs in workdir, with the root's key `anchor` in /run/dnssec-trust-anchors.d (where
    resolved reads it in place of the real root's, which it has built in); /run/systemd is a
    tmpfs over it, holding its settings and its state; and /etc/passwd is bound over with its
    user added (as root it insists on dropping to that user). Stopped, and the mounts undone,
    by close()."""

    def __init__(self, case, root, workdir, settings, cert, anchor):
        self.root = Path(root)
        self.workdir = Path(workdir)
        self.mounts = []
        case.addCleanup(self.close)
        layers = self.workdir / "run-overlay"
        layers.mkdir()
        self._mount(["-t", "tmpfs", "-o", "mode=0755", "tmpfs", str(layers)])
        for layer in ("upper", "work"):
            (layers / layer).mkdir()
        self._mount(["-t", "overlay", "-o", f"lowerdir=/run,upperdir={layers}/upper,"
                     f"workdir={layers}/work", "overlay", "/run"])
        Path("/run/dnssec-trust-anchors.d").mkdir(exist_ok=True)
        Path("/run/dnssec-trust-anchors.d/test-root.positive").write_text(
            "".join(line + "\n" for line in Path(anchor).read_text().splitlines()
                    if "DNSKEY" in line and not line.startswith(";")))
        self._mount(["-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run/systemd"])
        Path("/run/systemd/resolve").mkdir()
        Path("/run/systemd/resolved.conf.d").mkdir()
        Path("/run/systemd/resolved.conf.d/zz-test.conf").write_text(
            # No fallback servers: it asks the test's servers or none.
            "[Resolve]\nFallbackDNS=\nLLMNR=no\nMulticastDNS=no\nDNSStubListener=yes\n"
            "Cache=no\n" +
            "".join(f"{name}={value}\n" for name, value in settings.items()))
        passwd = self.workdir / "passwd"
        passwd.write_text(Path("/etc/passwd").read_text() +
                          "systemd-resolve:x:0:0::/run/systemd/resolve:/usr/sbin/nologin\n")
        self._mount(["--bind", str(passwd), "/etc/passwd"])
        socket = self.workdir / "system-bus"
        config = self.workdir / "system-bus.conf"
        config.write_text(BUS_CONFIG.format(socket=socket))
        self.address = system_bus_address(self.workdir)
        self.bus = self._spawn("system-bus", ["dbus-daemon", "--config-file=" + str(config),
                                              "--nofork"], {})
        wait_until(socket.exists, 30, "the private system bus")
        # OpenSSL's own variable: resolved checks the server's certificate against this one.
        self.service = self._spawn(
            "resolved", [str(self.root / "lib/systemd/systemd-resolved")],
            {"SSL_CERT_FILE": str(cert), "SYSTEMD_LOG_LEVEL": "debug"})
        wait_until(lambda: self.service.poll() is not None or self.ctl("status", check=False),
                   30, "systemd-resolved on the private bus")
        wait_until(lambda: answers(STUB, "localhost.", "A"), 30, "resolved's stub to answer")

    def ctl(self, *argv, check=True):
        """resolvectl of the same package, on the private bus; whether it succeeded."""
        done = subprocess.run([str(self.root / "usr/bin/resolvectl"), *argv],
                              env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address),
                              capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise OSError(f"resolvectl {' '.join(argv)} failed: {done.stderr.strip()}")
        return done.returncode == 0

    def log(self):
        return (self.workdir / "resolved.log").read_text()[-4000:]

    def _mount(self, argv):
        subprocess.run(["mount", *argv], check=True, capture_output=True, timeout=30)
        self.mounts.append(argv[-1])

    def _spawn(self, name, argv, env):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address, **env)
        with open(self.workdir / f"{name}.log", "w") as log:
            return subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)

    def close(self):
        for proc in (getattr(self, "service", None), getattr(self, "bus", None)):
            if proc:
                stop(proc)
        while self.mounts:
            subprocess.run(["umount", self.mounts.pop()], capture_output=True, timeout=30)


@dataclass
class Scenario:
    settings: dict  # resolved's global settings
    links: list  # resolvectl commands on LINK, each a list of arguments after the link
    lines: list  # lines the report's Checks section must hold
    absent: list = field(default_factory=list)  # text the report must not hold
    tls: bool = True  # unbound serves DNS over TLS on 853
    upstream_validates: bool = True  # unbound validates DNSSEC itself


GLOBAL_SERVER = {"DNS": f"{RESOLVER}#{SERVER_NAME}"}
STRICT = dict(GLOBAL_SERVER, DNSOverTLS="yes")
OFF = dict(GLOBAL_SERVER, DNSOverTLS="no")

ENCRYPTED = ("Transport: encrypted \u2014 DNS over TLS is strict (it never falls back to plain "
             "text), and this answer travelled encrypted")
PLAIN = ("Transport: plain text \u2014 DNS over TLS is off, and this answer travelled in plain "
         "text. Anyone on the path (your network, your provider) can read the names you look "
         "up. To encrypt your lookups, use DNS servers that offer DNS over TLS and set "
         "DNSOverTLS=yes in resolved.conf.")
# It passes the AD flag on when it checked the signatures itself.
SELF_VALIDATES = ("DNSSEC: validated by systemd-resolved \u2014 systemd-resolved, on this "
                  "computer, refused forged answers: it checks the signatures that prove answers "
                  "genuine")
NOT_VALIDATED = ("DNSSEC: not validated \u2014 a forged signature was accepted for "
                 "dnssec-failed.org and fail01.dnssec.works. Forged answers can reach you: "
                 "nothing checks the signatures that prove an answer genuine. Turn validation "
                 "on in systemd-resolved (DNSSEC=yes in resolved.conf), or use a resolver that "
                 "validates DNSSEC.")
# Debian's resolved does not validate unless told to, and then passes no AD flag on.
UPSTREAM_VALIDATES = ("DNSSEC: validated by the upstream resolver \u2014 the server that "
                      "systemd-resolved forwards to refused forged answers: it checks the "
                      "signatures that prove answers genuine; answers arrive without the AD "
                      "flag, the mark that tells other programs an answer was checked")

SCENARIOS = {
    "strict_over_tls": Scenario(STRICT, [], [ENCRYPTED, UPSTREAM_VALIDATES]),
    "off_in_plain_text": Scenario(OFF, [], [PLAIN, UPSTREAM_VALIDATES]),
    # A link's own setting applies to servers of its own only, though resolved reports the
    # link the global servers' reply came in on.
    "link_strict_without_servers_of_its_own": Scenario(
        OFF, [["dnsovertls", "yes"]], [PLAIN], absent=["strict"]),
    "link_off_without_servers_of_its_own": Scenario(STRICT, [["dnsovertls", "no"]], [ENCRYPTED]),
    "link_strict_with_servers_of_its_own": Scenario(
        {"DNSOverTLS": "no"}, [["dns", f"{RESOLVER}#{SERVER_NAME}"], ["dnsovertls", "yes"]],
        [ENCRYPTED]),
    "link_not_validating_with_servers_of_its_own": Scenario(
        {"DNSSEC": "yes"}, [["dns", RESOLVER], ["dnssec", "no"]], [PLAIN, UPSTREAM_VALIDATES],
        absent=["validated by systemd-resolved"]),
    # Only resolved checks the signatures: the upstream passes forged answers on.
    "resolved_validating_itself": Scenario(
        dict(OFF, DNSSEC="yes"), [], [PLAIN, SELF_VALIDATES], upstream_validates=False),
    "link_not_validating_behind_an_upstream_that_does_not_either": Scenario(
        {"DNSSEC": "yes"}, [["dns", RESOLVER], ["dnssec", "no"]], [PLAIN, NOT_VALIDATED],
        absent=["validated by systemd-resolved"], upstream_validates=False),
    # Every lookup fails: the report says why.
    "strict_with_port_853_closed": Scenario(
        STRICT, [], ["Transport: lookups fail \u2014 strict DNS over TLS is why: it never falls "
                     "back to plain text, and no DNS server answers over TLS (port 853). Use DNS "
                     "servers that offer DNS over TLS, or set DNSOverTLS=opportunistic in "
                     "resolved.conf."], tls=False),
}


class ResolvedTest(ProgramCase):
    def check(self, scenario):
        root = os.environ.get(ROOT_VARIABLE)
        if not root:
            folder = tempfile.mkdtemp(prefix="dnslens-resolved-")
            self.addCleanup(shutil.rmtree, folder, True)
            root, why = unpack_resolved(folder)
            if why:
                self.fail(why)
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        started = {}

        def before_start(display):
            network = Network(folder)
            self.addCleanup(network.close)
            anchor = start_root_server(network)
            start_who_server(network)
            cert = start_tls_resolver(network, anchor if scenario.upstream_validates else None,
                                      scenario.tls)
            resolved = Resolved(self, root, folder, scenario.settings, cert, anchor)
            for command in scenario.links:
                resolved.ctl(command[0], LINK, *command[1:])
            started["resolved"] = resolved

        s = self.launch(None, before_start=before_start, resolver=STUB, extra_env={
            "DBUS_SYSTEM_BUS_ADDRESS": system_bus_address(folder),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(Path(folder, "no-session-bus"))})
        resolved = started["resolved"]
        try:
            report = self.checked_report(s, [f"  {line}\n" for line in scenario.lines])
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nthe report:\n{copied(s, 'the report')}\n"
                                 f"resolved's log ends:\n{resolved.log()}") from None
        for text in scenario.absent:
            self.assertNotIn(text, report)
        # The report program, asking the same resolved, tells the same checks.
        done = run_report_program(s.workdir, extra_env={
            "DBUS_SYSTEM_BUS_ADDRESS": system_bus_address(folder)})
        self.assertEqual(checks_section(done.stdout), checks_section(report), done.stderr)


for _name, _scenario in SCENARIOS.items():
    setattr(ResolvedTest, "test_" + _name, lambda self, s=_scenario: self.check(s))


def run_resolved_scenarios():
    """Unpacks the package once, then runs every scenario side by side; fails when one of
    them fails."""
    with tempfile.TemporaryDirectory(prefix="dnslens-resolved-") as folder:
        root, why = unpack_resolved(folder)
        if why:
            return run_suite("e2e_resolved", why)
        return run_side_by_side(ResolvedTest, __file__,
                                env=dict(os.environ, **{ROOT_VARIABLE: str(root)}))


def resolved_missing():
    """Why the real systemd-resolved and its servers cannot run here, or None."""
    if os.geteuid() != 0:
        return "systemd-resolved is run as root only"
    if not Path("/run/systemd").is_dir():
        return "there is no /run/systemd to put a tmpfs over"
    if "\toverlay\n" not in Path("/proc/filesystems").read_text():
        return "the kernel has no overlay file system to lay over /run"
    for tool in ("nsenter", "unbound", "nsd", "pdns_server", "dnssec-keygen",
                 "dnssec-signzone", "openssl", "dbus-daemon", "apt-get", "dpkg-deb", "xclip"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    return None


def main():
    missing = missing_prerequisite() or resolved_missing()
    if missing or len(sys.argv) > 1:
        return run_suite("e2e_resolved", missing, needed=[binary_path(), report_binary_path()])
    return run_resolved_scenarios()


if __name__ == "__main__":
    sys.exit(main())
