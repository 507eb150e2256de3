#!/usr/bin/python3
"""A tiny DNS responder for the end-to-end tests and the benchmark.

Listens on UDP and TCP. Mode "answer" serves the probe name and the reverse names of its
addresses from fixed tables (everything else is NXDOMAIN), or with --addresses N, N distinct
A records whose reverse names are long with --long-names, or with --answers-file the A and
AAAA answers of a JSON file read again at every query ({"A": [...], "AAAA": [...]}). It also
answers the TXT questions for the origin AS of the documentation addresses and the names of
the documentation AS numbers (64496-64511), shaped as the public zone answers them, and with
--txt NAME RECORDS more TXT records (a JSON list of lists of strings) in the question's class,
so that a responder on a public address can stand in for a public resolver (--txt-file: more
of them in a JSON object, read at every query); with --dnssec
KIND it answers the DNSSEC test names as a resolver of that kind would: "validating" refuses
the names signed wrongly on purpose (SERVFAIL) and resolves the signed control, with the AD
flag when the question asked for DNSSEC records; "accepting" resolves them all, without AD;
"silent" never answers them (--dnssec-file: the kind is read from a file at every query);
every other name, including the one that cannot exist, is answered as before. With --rewrite
PATTERN ANSWER it answers the A questions of the names matching PATTERN (a shell pattern over
the name without its final dot) with ANSWER, an address, or with no record when ANSWER is
"nodata", as a resolver that rewrites names that do not exist does. With --svcb RECORDS it
answers `_dns.resolver.arpa` SVCB with those records (a JSON list of their rdata in hex, each
sent as it is, malformed or not), or never when RECORDS is "silent"; --svcb-delay S holds that
answer back S seconds more than the others. Mode "silent" never answers, and with --silent-for
S mode "answer" answers nothing for S seconds after its first query. A
reply too large for UDP goes out truncated over UDP, as a server's does, and whole over TCP.
Every query becomes one JSON line in the log, written and flushed when the query is done
with: {"t": receive time, "answered": send time or null, "proto", "qname", "qtype", "qclass",
"do": whether it asked for DNSSEC records, "rd": whether it asked for recursion}, both times
on the system-wide monotonic clock so that other processes can compare them.
Prints "ready" on stdout once its sockets are bound. Stops after --lifetime seconds, on
SIGTERM and on SIGINT.
"""

import argparse
import fnmatch
import heapq
import ipaddress
import json
import selectors
import signal
import socket
import struct
import sys
import time
from pathlib import Path

from dnslib import AAAA, CLASS, PTR, QTYPE, RCODE, RD, RR, TXT, A, DNSRecord

PROBE_NAME = "whoami.akamai.net"

# Duplicates and an unsorted order on purpose: the program must de-duplicate and sort.
FORWARD_ANSWERS = {
    "A": ["198.51.100.7", "192.0.2.1", "198.51.100.7"],
    "AAAA": ["2001:db8::1"],
}

REVERSE_NAMES = {
    "192.0.2.1": "ns1.upstream.test.",
    "198.51.100.7": "egress-7.upstream.test.",
    "2001:db8::1": "v6.upstream.test.",
}

RDATA = {"A": A, "AAAA": AAAA}

# The networks announcing the documentation addresses, and their names.
ORIGIN_AS = {
    "192.0.2.1": "64500",
    "192.0.2.2": "64500",
    "198.51.100.7": "64501",
    "198.51.100.8": "64501",
    "203.0.113.5": "64502 64503",
    "2001:db8::1": "64502",
    # Where a stand-in for a public resolver says its queries leave from.
    "74.125.18.1": "15169",
    "192.0.2.53": "64500",
    "172.68.1.1": "13335",
    # Public addresses a machine's own traffic leaves from, and resolvers' egresses: a
    # provider's, a VPN's, a third party's.
    "192.0.2.0": "64500",
    "2001:db8:500::7": "64500",
    "2001:db8:501::7": "64501",
    "203.0.113.9": "64502",
}
AS_NAMES = {asn: f"{asn} | US | arin | 2004-01-01 | DOC-NET-{asn - 64495}, US"
            for asn in range(64496, 64512)}
AS_NAMES[15169] = "15169 | US | arin | 2000-03-30 | GOOGLE, US"
AS_NAMES[13335] = "13335 | US | arin | 2010-07-14 | CLOUDFLARENET, US"


def origin_query_name(address):
    """The TXT question that asks which AS announces the address."""
    ip = ipaddress.ip_address(address)
    if ip.version == 4:
        return ".".join(reversed(address.split("."))) + ".origin.asn.cymru.com."
    return ".".join(reversed(ip.exploded.replace(":", ""))) + ".origin6.asn.cymru.com."


TXT_TABLE = {origin_query_name(a): f"{asn} | {a}/32 | US | arin | 2004-01-01"
             for a, asn in ORIGIN_AS.items()}
TXT_TABLE.update({f"as{asn}.asn.cymru.com.": text for asn, text in AS_NAMES.items()})

# The largest UDP reply without EDNS; a larger one is sent truncated.
UDP_LIMIT = 512


# The DNSSEC test names: signed wrongly on purpose, and the correctly signed control.
DNSSEC_BROKEN = {"dnssec-failed.org.": "198.51.100.81", "fail01.dnssec.works.": "198.51.100.82"}
DNSSEC_CONTROL = {"dnssec.works.": "198.51.100.80"}
DNSSEC_KINDS = ("validating", "accepting", "silent")
# The DO bit of the OPT record's flags, which dnslib keeps in its TTL field.
DO_BIT = 0x8000


def asks_dnssec(request):
    return any(rr.rtype == QTYPE.OPT and rr.ttl & DO_BIT for rr in request.ar)


def dnssec_answer(request, kind):
    """The reply to a DNSSEC test name as a resolver of `kind` gives it; None when it is not
    one, or when that resolver stays silent."""
    qname = str(request.q.qname).lower()
    address = DNSSEC_BROKEN.get(qname) or DNSSEC_CONTROL.get(qname)
    if kind is None or address is None or kind == "silent":
        return None
    reply = request.reply()
    if kind == "validating" and qname in DNSSEC_BROKEN:
        reply.header.rcode = RCODE.SERVFAIL
        return reply.pack()
    if QTYPE.get(request.q.qtype) == "A":
        reply.add_answer(RR(request.q.qname, QTYPE.A, rdata=A(address), ttl=60))
    reply.header.ad = int(kind == "validating" and asks_dnssec(request))
    return reply.pack()


DESIGNATION_NAME = "_dns.resolver.arpa."


def designation_answer(request, svcb):
    """The reply to the designation question with the rdata of `svcb` (hex strings); None for
    another question, or when there are no such records to give."""
    if svcb is None or str(request.q.qname).lower() != DESIGNATION_NAME or \
            QTYPE.get(request.q.qtype) != "SVCB":
        return None
    reply = request.reply()
    for rdata in svcb:
        reply.add_answer(RR(request.q.qname, QTYPE.SVCB, rdata=RD(bytes.fromhex(rdata)), ttl=60))
    return reply.pack()


def reverse_query_name(address):
    """The PTR question name a stub resolver asks for the address."""
    return ipaddress.ip_address(address).reverse_pointer + "."


PTR_TABLE = {reverse_query_name(a): name for a, name in REVERSE_NAMES.items()}


def many_addresses(count):
    """count distinct IPv4 addresses from 10.0.0.0 upward."""
    return [str(ipaddress.IPv4Address("10.0.0.0") + i) for i in range(count)]


def long_reverse_name(address):
    """A reverse name of about 200 characters, in labels of up to 63."""
    label = "a-rather-long-reverse-name-label-" + "x" * 28
    return ".".join([address.replace(".", "-"), label, label, label, "example"]) + "."


class Stop(Exception):
    pass


def txt_table(pairs):
    """Name to TXT records, from (NAME, RECORDS) pairs; names in lower case with the dot."""
    return {name.lower().rstrip(".") + ".": records for name, records in pairs}


def rewritten(request, rewrites):
    """The reply to an A question whose name a pattern of rewrites matches; None otherwise."""
    qname = str(request.q.qname).lower()
    match = next((answer for pattern, answer in rewrites
                  if fnmatch.fnmatchcase(qname.rstrip("."), pattern)), None)
    if match is None or QTYPE.get(request.q.qtype) != "A":
        return None
    reply = request.reply()
    if match != "nodata":
        reply.add_answer(RR(request.q.qname, QTYPE.A, rdata=A(match), ttl=60))
    return reply.pack()


def answer(request, forward, ptr_table, more_txt):
    reply = request.reply()
    qname = str(request.q.qname).lower()
    qtype = QTYPE.get(request.q.qtype)
    if qtype == "TXT" and qname in more_txt:
        for strings in more_txt[qname]:
            reply.add_answer(RR(request.q.qname, QTYPE.TXT, rclass=request.q.qclass,
                                rdata=TXT([s.encode() for s in strings]), ttl=60))
    elif qname == PROBE_NAME + "." and qtype in forward:
        for address in forward[qtype]:
            reply.add_answer(RR(request.q.qname, request.q.qtype, rdata=RDATA[qtype](address),
                                ttl=60))
    elif qtype == "PTR" and qname in ptr_table:
        reply.add_answer(RR(request.q.qname, QTYPE.PTR, rdata=PTR(ptr_table[qname]), ttl=60))
    elif qtype == "TXT" and qname in TXT_TABLE:
        reply.add_answer(RR(request.q.qname, QTYPE.TXT, rdata=TXT(TXT_TABLE[qname]), ttl=60))
    else:
        reply.header.rcode = RCODE.NXDOMAIN
    return reply.pack()


def truncated(request):
    """The reply a server sends over UDP when the answer does not fit: the question, no
    records, the TC flag."""
    reply = request.reply()
    reply.header.tc = 1
    return reply.pack()


class Responder:
    def __init__(self, mode, log, delay, host, port, forward=None, ptr_table=None,
                 silent_for=0.0, answers_file=None, more_txt=None, dnssec=None,
                 dnssec_file=None, rewrites=(), svcb=None, svcb_delay=0.0, txt_file=None):
        self.mode = mode
        self.rewrites = rewrites
        self.svcb = svcb
        self.svcb_delay = svcb_delay
        self.dnssec = dnssec
        self.dnssec_file = dnssec_file
        self.silent_for = silent_for
        self.first_query = None
        self.log = log
        self.delay = delay
        self.forward = FORWARD_ANSWERS if forward is None else forward
        self.answers_file = answers_file
        self.more_txt = self.fixed_txt = more_txt or {}
        self.txt_file = txt_file
        self.ptr_table = PTR_TABLE if ptr_table is None else ptr_table
        self.pending = []  # heap of (due, seq, send, entry): delayed replies
        self.seq = 0
        self.selector = selectors.DefaultSelector()
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.udp = socket.socket(family, socket.SOCK_DGRAM)
        self.udp.bind((host, port))
        self.tcp = socket.socket(family, socket.SOCK_STREAM)
        self.tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.tcp.bind((host, port))
        self.tcp.listen(16)
        self.selector.register(self.udp, selectors.EVENT_READ, self.on_udp)
        self.selector.register(self.tcp, selectors.EVENT_READ, self.on_accept)
        self.buffers = {}

    def write_log(self, entry):
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def handle(self, data, proto, send):
        received = time.monotonic()
        try:
            request = DNSRecord.parse(data)
        except Exception:  # dnslib raises several types for garbage; drop it like a server
            return
        entry = {"t": received, "answered": None, "proto": proto,
                 "qname": str(request.q.qname).lower(), "qtype": QTYPE.get(request.q.qtype),
                 "qclass": CLASS.get(request.q.qclass), "do": bool(asks_dnssec(request)),
                 "rd": bool(request.header.rd)}
        if self.first_query is None:
            self.first_query = received
        if self.dnssec_file:
            self.dnssec = Path(self.dnssec_file).read_text().strip()
        silent_name = (self.dnssec == "silent"
                       and entry["qname"] in {**DNSSEC_BROKEN, **DNSSEC_CONTROL})
        silent_name = silent_name or (self.svcb == "silent" and entry["qname"] == DESIGNATION_NAME)
        if self.mode == "silent" or silent_name or received - self.first_query < self.silent_for:
            self.write_log(entry)
            return
        self.seq += 1
        if self.answers_file:
            with open(self.answers_file, encoding="utf-8") as answers:
                self.forward = json.load(answers)
        if self.txt_file:
            self.more_txt = {**self.fixed_txt, **txt_table(json.loads(
                Path(self.txt_file).read_text(encoding="utf-8")).items())}
        reply = (rewritten(request, self.rewrites) or dnssec_answer(request, self.dnssec)
                 or designation_answer(request, self.svcb)
                 or answer(request, self.forward, self.ptr_table, self.more_txt))
        if proto == "udp" and len(reply) > UDP_LIMIT:
            reply = truncated(request)
            entry["truncated"] = True
        delay = self.delay + (self.svcb_delay if entry["qname"] == DESIGNATION_NAME else 0.0)
        heapq.heappush(self.pending, (received + delay, self.seq, lambda: send(reply), entry))

    def on_udp(self, sock):
        data, peer = sock.recvfrom(4096)
        self.handle(data, "udp", lambda reply: sock.sendto(reply, peer))

    def on_accept(self, sock):
        conn, _ = sock.accept()
        conn.setblocking(False)
        self.buffers[conn] = b""
        self.selector.register(conn, selectors.EVENT_READ, self.on_tcp)

    def on_tcp(self, conn):
        try:
            data = conn.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.selector.unregister(conn)
            del self.buffers[conn]
            conn.close()
            return
        buf = self.buffers[conn] + data
        while len(buf) >= 2 and len(buf) >= 2 + struct.unpack("!H", buf[:2])[0]:
            size = struct.unpack("!H", buf[:2])[0]
            message, buf = buf[2:2 + size], buf[2 + size:]
            self.handle(message, "tcp", lambda reply, c=conn: self.send_tcp(c, reply))
        self.buffers[conn] = buf

    def send_tcp(self, conn, reply):
        if conn in self.buffers:  # the client may have gone while the reply was delayed
            conn.setblocking(True)
            conn.sendall(struct.pack("!H", len(reply)) + reply)
            conn.setblocking(False)

    def flush_due(self):
        now = time.monotonic()
        while self.pending and self.pending[0][0] <= now:
            _, _, send, entry = heapq.heappop(self.pending)
            try:
                send()
            except OSError:
                pass
            entry["answered"] = time.monotonic()
            self.write_log(entry)

    def serve(self, lifetime):
        end = time.monotonic() + lifetime
        while True:
            now = time.monotonic()
            if now >= end:
                return
            wake = min(end, self.pending[0][0]) if self.pending else end
            for key, _ in self.selector.select(max(0.0, wake - now)):
                key.data(key.fileobj)
            self.flush_due()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mode", choices=["answer", "silent"], required=True)
    parser.add_argument("--log", required=True, help="file for the JSON query lines")
    parser.add_argument("--lifetime", type=float, required=True, help="seconds until it stops")
    parser.add_argument("--delay", type=float, default=0.0, help="seconds before each answer")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=53)
    parser.add_argument("--addresses", type=int, help="answer this many A records, no AAAA")
    parser.add_argument("--silent-for", type=float, default=0.0,
                        help="seconds after the first query during which nothing is answered")
    parser.add_argument("--long-names", action="store_true",
                        help="with --addresses: give each a long reverse name")
    parser.add_argument("--answers-file",
                        help="JSON file of the A and AAAA answers, read again at every query")
    parser.add_argument("--txt", nargs=2, action="append", default=[],
                        metavar=("NAME", "RECORDS"),
                        help="TXT records of NAME in any class: a JSON list of lists of strings")
    parser.add_argument("--txt-file",
                        help="JSON object of more --txt names and records, read at every query")
    parser.add_argument("--dnssec", choices=DNSSEC_KINDS,
                        help="answer the DNSSEC test names as a resolver of this kind")
    parser.add_argument("--svcb", type=json.loads,
                        help='the _dns.resolver.arpa SVCB records: a JSON list of their rdata in '
                             'hex, or "silent"')
    parser.add_argument("--svcb-delay", type=float, default=0.0,
                        help="seconds more before the _dns.resolver.arpa SVCB answer")
    parser.add_argument("--dnssec-file",
                        help="file holding the --dnssec kind, read again at every query")
    parser.add_argument("--rewrite", nargs=2, action="append", default=[],
                        metavar=("PATTERN", "ANSWER"),
                        help="answer A questions for names matching PATTERN with ANSWER, an "
                             "address or \"nodata\"")
    args = parser.parse_args()
    more_txt = txt_table((name, json.loads(records)) for name, records in args.txt)
    forward = ptr_table = None
    if args.addresses is not None:
        addresses = many_addresses(args.addresses)
        forward = {"A": addresses, "AAAA": []}
        ptr_table = {reverse_query_name(a): long_reverse_name(a)
                     for a in addresses} if args.long_names else {}

    def stop(signum, frame):
        raise Stop()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    with open(args.log, "a", encoding="utf-8") as log:
        responder = Responder(args.mode, log, args.delay, args.host, args.port, forward,
                              ptr_table, args.silent_for, args.answers_file, more_txt,
                              args.dnssec, args.dnssec_file, args.rewrite, args.svcb,
                              args.svcb_delay, args.txt_file)
        print("ready", flush=True)
        try:
            responder.serve(args.lifetime)
        except Stop:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
