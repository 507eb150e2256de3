"""A small internet of Debian's own DNS servers for the end-to-end tests of the checks.

The program's namespace (the harness's) reaches a second network namespace over a veth pair,
as a home network reaches its provider. That namespace holds every server, each on an address
of its loopback: NSD serving a root zone signed with a key of the test's own (two answers in
it altered after signing, so their signatures no longer hold), PowerDNS answering the names
whose answer is the address that asked and the Team Cymru names, unbound as the provider's
resolver and as the stand-ins on Google's and Cloudflare's addresses, dnsmasq or dnsdist where
a test puts one, and the nftables rules a router would have. Every daemon runs in the foreground
with its files in the test's folder; nothing is sent outside the two namespaces.
"""

import ctypes
import re
import shutil
import signal
import subprocess
import sys
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from dnslib import DNSRecord

from harness import binary_path, missing_prerequisite, run_suite, stop, wait_until

# The program's side of the veth pair, and the router's.
CLIENT_ADDRESS = "10.53.1.2"
ROUTER_ADDRESS = "10.53.1.1"
# Global IPv6 addresses (2000::/3), which a network given IPv6 adds.
CLIENT_ADDRESS6 = "2001:db8:53:1::2"
ROUTER_ADDRESS6 = "2001:db8:53:1::1"

ROOT_SERVER = "10.53.0.2"      # NSD, a.root-servers.net
WHO_SERVER = "10.53.0.3"       # PowerDNS: who asked, and Team Cymru
RESOLVER = "10.53.0.10"        # the provider's unbound, the system's resolver
RESOLVER6 = "2001:db8:53::10"  # the same, where the network has IPv6
INTERCEPTOR = "10.53.0.20"     # dnsmasq, where a router sends what it redirects
FRONT = "10.53.0.30"           # dnsdist, in front of the provider's resolver

# Where queries leave from, and the networks the Team Cymru zone says they belong to.
PROVIDER_EGRESS = "192.0.2.53"
GOOGLE_EGRESS = "74.125.18.1"
CLOUDFLARE_EGRESS = "162.158.1.1"
NETWORKS = {
    PROVIDER_EGRESS: ("64500", "192.0.2.0/24", "ZZ", "EXAMPLE-ISP - Example Broadband, ZZ"),
    GOOGLE_EGRESS: ("15169", "74.125.18.0/24", "US", "GOOGLE, US"),
    CLOUDFLARE_EGRESS: ("13335", "162.158.0.0/16", "US", "CLOUDFLARENET, US"),
}

PUBLIC_DIRECT = ("8.8.8.8", "1.1.1.1")
# The IPv6 addresses of the resolvers, which a network given IPv6 adds.
IPV6_OF = {"8.8.8.8": "2001:4860:4860::8888", "1.1.1.1": "2606:4700:4700::1111",
           RESOLVER: RESOLVER6}

# The DNSSEC test names as the root zone has them; the broken ones get another address after
# signing.
SIGNED_NAMES = {"dnssec.works.": "192.0.2.80", "fail01.dnssec.works.": "192.0.2.81",
                "dnssec-failed.org.": "192.0.2.82"}
BROKEN_NAMES = ("fail01.dnssec.works.", "dnssec-failed.org.")

# Zones below the root that PowerDNS serves, delegated without DS records.
WHO_ZONES = {
    "akamai.net": ['whoami IN LUA A "who:toString()"'],
    # PowerDNS hands each LUA TXT string back quoted: a '" "' inside splits it in two. The
    # subnet a resolver forwarded (ecswho) is told as Akamai's servers tell it.
    "akahelp.net": ["whoami.ds IN LUA TXT \";local pair = string.char(34, 32, 34) "
                    "local records = {'ns' .. pair .. who:toString()} "
                    "if ecswho then table.insert(records, 'ecs' .. pair .. ecswho:toString() .. "
                    "'/0') end return records\""],
    "google.com": ["o-o.myaddr.l IN LUA TXT \"who:toString()\""],
    "asn.cymru.com": [
        line for egress, (asn, prefix, country, name) in NETWORKS.items() for line in (
            f'{".".join(reversed(egress.split(".")))}.origin IN TXT '
            f'"{asn} | {prefix} | {country} | ripencc | 2004-01-01"',
            f'AS{asn} IN TXT "{asn} | {country} | ripencc | 2004-01-01 | {name}"')],
}


class Network:
    """The provider's side: a network namespace held by a process of its own, joined to the
    calling process's namespace by a veth pair whose far end routes everything.

    The calling process must already be in the test's private namespaces; every process
    started here is stopped by close().
    """

    def __init__(self, workdir, ipv6=False):
        self.workdir = Path(workdir)
        self.ipv6 = ipv6
        self.procs = []
        try:
            self._build()
        except BaseException:
            self.close()
            raise

    def _build(self):
        holder = self._spawn(["unshare", "--net", "--", "sleep", "infinity"])
        self.netns = f"/proc/{holder.pid}/ns/net"
        # unshare has made the namespace once the holder is sleep itself.
        wait_until(lambda: Path(f"/proc/{holder.pid}/comm").read_text().strip() == "sleep",
                   30, "the provider's namespace")
        _run(["ip", "link", "add", "lan", "type", "veth", "peer", "name", "wan", "netns",
              str(holder.pid)])
        _run(["ip", "addr", "add", CLIENT_ADDRESS + "/24", "dev", "lan"])
        _run(["ip", "link", "set", "lan", "up"])
        _run(["ip", "route", "add", "default", "via", ROUTER_ADDRESS])
        self.inside(["ip", "link", "set", "lo", "up"])
        self.inside(["ip", "addr", "add", ROUTER_ADDRESS + "/24", "dev", "wan"])
        self.inside(["ip", "link", "set", "wan", "up"])
        for address in (ROOT_SERVER, WHO_SERVER, RESOLVER, INTERCEPTOR, FRONT, *NETWORKS,
                        *PUBLIC_DIRECT):
            self.inside(["ip", "addr", "add", address + "/32", "dev", "lo"])
        if self.ipv6:
            # nodad: usable at once, without duplicate detection.
            _run(["ip", "addr", "add", CLIENT_ADDRESS6 + "/64", "dev", "lan", "nodad"])
            _run(["ip", "-6", "route", "add", "default", "via", ROUTER_ADDRESS6])
            self.inside(["ip", "addr", "add", ROUTER_ADDRESS6 + "/64", "dev", "wan", "nodad"])
            for address in IPV6_OF.values():
                self.inside(["ip", "addr", "add", address + "/128", "dev", "lo", "nodad"])

    def inside(self, argv, **kwargs):
        return _run(["nsenter", "--net=" + self.netns, "--", *argv], **kwargs)

    def start(self, name, argv, ready_address, ready_question=("localhost.", "A")):
        """Runs a daemon in the foreground inside the namespace, its output in <name>.log,
        and waits until it answers ready_question on ready_address."""
        with open(self.workdir / f"{name}.log", "w") as log:
            proc = self._spawn(["nsenter", "--net=" + self.netns, "--", *argv], stdout=log,
                               stderr=subprocess.STDOUT, cwd=self.workdir)
        wait_until(lambda: proc.poll() is not None or answers(ready_address, *ready_question),
                   30, f"{name} to answer on {ready_address}", interval=0.1)
        if proc.poll() is not None:
            raise OSError(f"{name} ended: " + (self.workdir / f"{name}.log").read_text())
        return proc

    def _spawn(self, argv, **kwargs):
        # Ends with the test's process however that ends: nothing outlives the test.
        proc = subprocess.Popen(argv, start_new_session=True, preexec_fn=_die_with_parent,
                                **kwargs)
        self.procs.append(proc)
        return proc

    def firewall(self, rules):
        """Loads an nftables ruleset into the namespace."""
        path = self.workdir / "router.nft"
        path.write_text(rules)
        self.inside(["nft", "-f", str(path)])

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)


def answers(address, name, qtype, qclass="IN"):
    """Whether the server on address answers the question at all (any response code)."""
    query = DNSRecord.question(name, qtype, qclass)
    try:
        query.send(address, 53, timeout=0.5)
        return True
    except OSError:  # socket.timeout is one
        return False


def _die_with_parent():
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=30, **kwargs)
    if done.returncode != 0:
        raise OSError(f"{' '.join(argv)} failed: {done.stderr.strip()}")
    return done.stdout


# --- the zones --------------------------------------------------------------------------

def signed_root(workdir):
    """Writes root.signed (the root zone with DNSSEC test names, two of them altered after
    signing) and root.key (its trust anchor); returns both paths."""
    folder = Path(workdir, "keys")
    folder.mkdir()
    lines = [". 86400 IN SOA a.root-servers.net. hostmaster.root-servers.net. 1 1800 900 "
             "604800 86400",
             ". 86400 IN NS a.root-servers.net.",
             f"a.root-servers.net. 86400 IN A {ROOT_SERVER}"]
    lines += [f"{name} 300 IN A {address}" for name, address in SIGNED_NAMES.items()]
    for zone in WHO_ZONES:
        lines += [f"{zone}. 86400 IN NS ns1.{zone}.", f"ns1.{zone}. 86400 IN A {WHO_SERVER}"]
    Path(folder, "root.zone").write_text("\n".join(lines) + "\n")
    key = _run(["dnssec-keygen", "-q", "-a", "ECDSAP256SHA256", "-f", "KSK", "-K", str(folder),
                "."]).strip()
    signed = Path(workdir, "root.signed")
    # -d: its DS set goes to the test folder, not the working folder.
    _run(["dnssec-signzone", "-q", "-S", "-z", "-K", str(folder), "-d", str(folder), "-O",
          "full", "-o", ".", "-f", str(signed), str(Path(folder, "root.zone"))])
    text = signed.read_text()
    for name in BROKEN_NAMES:
        text, count = re.subn(rf"^({re.escape(name)}\s+\d+\s+IN\s+A\s+)192\.0\.2\.(\d+)$",
                              r"\g<1>198.51.100.\2", text, flags=re.M)
        assert count == 1, name
    signed.write_text(text)
    anchor = Path(workdir, "root.key")
    anchor.write_text(Path(folder, key + ".key").read_text())
    return signed, anchor


def unrelated_anchor(network):
    """A trust anchor file for a key the root was never signed with."""
    folder = network.workdir / "unrelated"
    folder.mkdir()
    key = _run(["dnssec-keygen", "-q", "-a", "ECDSAP256SHA256", "-f", "KSK", "-K", str(folder),
                "."]).strip()
    return Path(folder, key + ".key")


def start_root_server(network):
    """NSD serving the signed root; returns the trust anchor file."""
    workdir = network.workdir
    zone, anchor = signed_root(workdir)
    conf = workdir / "nsd.conf"
    conf.write_text(f"""server:
  ip-address: {ROOT_SERVER}
  port: 53
  username: ""
  chroot: ""
  database: ""
  zonelistfile: "{workdir}/nsd.zonelist"
  xfrdfile: "{workdir}/nsd.xfrd"
  xfrdir: "{workdir}"
  pidfile: "{workdir}/nsd.pid"
  server-count: 1
  verbosity: 1
remote-control:
  control-enable: no
zone:
  name: "."
  zonefile: "{zone}"
""")
    network.start("nsd", ["nsd", "-d", "-c", str(conf)], ROOT_SERVER, (".", "SOA"))
    return anchor


def start_who_server(network):
    """PowerDNS answering the who-asked names and the Team Cymru names."""
    workdir = network.workdir
    zones = []
    for zone, records in WHO_ZONES.items():
        path = workdir / f"{zone}.zone"
        path.write_text("\n".join([
            f"$ORIGIN {zone}.",
            f"@ 300 IN SOA ns1.{zone}. hostmaster.{zone}. 1 3600 600 86400 60",
            f"@ 300 IN NS ns1.{zone}.",
            f"ns1 300 IN A {WHO_SERVER}", *records]) + "\n")
        zones.append(f'zone "{zone}" {{ type master; file "{path}"; }};')
    (workdir / "named.conf").write_text("\n".join(zones) + "\n")
    (workdir / "pdns.conf").write_text(f"""launch=bind
bind-config={workdir}/named.conf
local-address={WHO_SERVER}
local-port=53
socket-dir={workdir}
daemon=no
guardian=no
disable-syslog=yes
enable-lua-records=yes
edns-subnet-processing=yes
security-poll-suffix=
""")
    network.start("pdns", ["pdns_server", "--config-dir=" + str(workdir)], WHO_SERVER,
                  ("akamai.net.", "SOA"))


def run_unbound(network, name, address, settings):
    """unbound on address in the foreground, its files in the test's folder, recursing through
    the test's root; settings: the lines of its server section that make it this one."""
    workdir = network.workdir
    hints = workdir / "root.hints"
    hints.write_text(f". 3600000 NS a.root-servers.net.\n"
                     f"a.root-servers.net. 3600000 A {ROOT_SERVER}\n")
    conf = workdir / f"{name}.conf"
    conf.write_text(f"""server:
{settings}  access-control: 0.0.0.0/0 allow
  do-daemonize: no
  use-syslog: no
  logfile: ""
  username: ""
  chroot: ""
  directory: "{workdir}"
  pidfile: "{workdir}/{name}.pid"
  num-threads: 1
  so-reuseport: no
  root-hints: "{hints}"
  trust-anchor-signaling: no
  root-key-sentinel: no
remote-control:
  control-enable: no
""")
    network.start(name, ["unbound", "-d", "-c", str(conf)], address)


def start_unbound(network, name, address, egress, trust_anchor=None, identity=None,
                  subnet=False, more_conf=""):
    """unbound on address, recursing from egress through the test's root; it validates with
    trust_anchor when given, answers id.server with identity when given, with subnet sends
    the asking client's subnet to the who-asked server, and takes more_conf (lines of its
    server section) too."""
    modules = ("subnetcache " if subnet else "") + ("validator " if trust_anchor else "")
    validation = f'  module-config: "{modules}iterator"\n'
    if trust_anchor:
        validation += f'  trust-anchor-file: "{trust_anchor}"\n'
    if subnet:
        validation += f"  send-client-subnet: {WHO_SERVER}\n"
    who = f'  identity: "{identity}"\n' if identity else "  hide-identity: yes\n"
    # Where the network has IPv6 it listens on its IPv6 address too; it recurses over IPv4
    # all the same.
    listen = "".join(f"  interface: {a}\n" for a in
                     (address, IPV6_OF.get(address) if network.ipv6 else None) if a)
    run_unbound(network, name, address,
                f"{listen}  port: 53\n  outgoing-interface: {egress}\n  prefer-ip4: yes\n"
                f"  access-control: ::/0 allow\n{validation}{who}{more_conf}")


def start_dnsmasq(network, name, address, *options):
    """dnsmasq on address with options, reading no file of the machine's."""
    network.start(name, [
        "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-hosts",
        "--no-resolv", "--bind-interfaces", "--listen-address=" + address, "--port=53",
        "--user=root", "--pid-file=" + str(network.workdir / f"{name}.pid"),
        "--log-facility=-", *options], address)


def start_slow_front(network, name, address, upstream, delays):
    """dnsdist on address passing everything to upstream, holding back the answers for the
    names of delays (name to milliseconds) that long."""
    conf = network.workdir / f"{name}.lua"
    conf.write_text("\n".join([
        f'setLocal("{address}:53")',
        f'newServer({{address="{upstream}:53"}})',
        'setSecurityPollSuffix("")',
        *(f'addResponseAction(QNameRule("{qname}"), DelayResponseAction({ms}))'
          for qname, ms in delays.items())]) + "\n")
    network.start(name, ["dnsdist", "--supervised", "--disable-syslog", "-C", str(conf)],
                  address)


def redirect(network, addresses, to):
    """nftables rules that send DNS for addresses to another server, as a router does."""
    network.firewall(f"""table ip router {{
  chain prerouting {{
    type nat hook prerouting priority dstnat;
    ip daddr {{ {", ".join(addresses)} }} meta l4proto {{ udp, tcp }} th dport 53 dnat to {to}
  }}
}}
""")


def block(network, addresses):
    """nftables rules that drop DNS for addresses without a word, as a firewall does."""
    network.firewall(f"""table ip router {{
  chain input {{
    type filter hook input priority filter;
    ip daddr {{ {", ".join(addresses)} }} meta l4proto {{ udp, tcp }} th dport 53 drop
  }}
}}
""")


# Scenarios run at once, each in a process and namespaces of its own: each runs Xvfb, the
# program drawing in software and several servers.
SIDE_BY_SIDE = 3

# What the provider's network runs, and what the suites read the report with.
TOOLS = ("nsenter", "nft", "unbound", "nsd", "pdns_server", "dnsmasq", "dnsdist",
         "dnssec-keygen", "dnssec-signzone", "xclip")


def run_scenarios(case, script, suite, more_tools=()):
    """A suite's main: the scenario named on the command line alone, or else every test of
    `case` side by side (run_side_by_side); skipped when the machine lacks a tool of TOOLS or
    `more_tools`."""
    missing = missing_prerequisite()
    for tool in (*TOOLS, *more_tools):
        if not missing and shutil.which(tool) is None:
            missing = f"{tool} is not installed"
    if missing or len(sys.argv) > 1:
        return run_suite(suite, missing, needed=[binary_path()])
    return run_side_by_side(case, script)


def run_side_by_side(case, script, env=None):
    """Runs every test of `case` (defined in `script`) in a process of its own, SIDE_BY_SIDE
    at a time, and prints each one's output whole; 0 when all of them passed, else 1."""
    names = unittest.TestLoader().getTestCaseNames(case)

    def run(name):
        return subprocess.run([sys.executable, script, "-v", f"{case.__name__}.{name}"],
                              capture_output=True, text=True, env=env)
    with ThreadPoolExecutor(SIDE_BY_SIDE) as pool:
        done = list(pool.map(run, names))
    for name, result in zip(names, done):
        print(f"--- {name}: {'ok' if result.returncode == 0 else 'FAILED'}")
        print(result.stdout + result.stderr, end="")
    return 0 if all(result.returncode == 0 for result in done) else 1
