#!/usr/bin/python3
"""Run time and peak memory of the report program, one probe and one round of checks, in
private namespaces: servers that answer (the local responder, stand-ins on the public
addresses) and servers that stay silent. Prints; asserts nothing. Usage: report_bench.py RUNS
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from checks_test import PUBLIC_ADDRESSES  # noqa: E402
from harness import (enter_private_namespaces, leave_private_namespaces,  # noqa: E402
                     missing_prerequisite, new_workdir, report_binary_path, start_responder,
                     stop)


def measure(mode, runs):
    """(seconds of each run, peak resident kilobytes of the largest) with every server in
    `mode`."""
    workdir = new_workdir()
    enter_private_namespaces(workdir, loopback=PUBLIC_ADDRESSES)
    servers = [start_responder(workdir, mode, host=host, name=f"server-{i}")[0]
               for i, host in enumerate(("127.0.0.1",) + PUBLIC_ADDRESSES)]
    env = {**os.environ, "HOME": str(Path(workdir, "home")),
           "XDG_CONFIG_HOME": str(Path(workdir, "config")),
           "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + str(Path(workdir, "no-system-bus"))}
    seconds, peak = [], 0
    try:
        for _ in range(runs):
            started = time.monotonic()
            program = subprocess.Popen([str(report_binary_path()), "--json"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(program.pid, 0)  # its own figures, not the servers'
            seconds.append(time.monotonic() - started)
            peak = max(peak, usage.ru_maxrss)
    finally:
        for server in servers:
            stop(server)
        leave_private_namespaces()
        shutil.rmtree(workdir, True)
    return seconds, peak


def main():
    missing = missing_prerequisite()
    if missing:
        sys.exit(f"report benchmark: {missing}")
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print(f"{'servers':<10} {'runs':>4} {'median s':>9} {'max s':>7} {'peak RSS KiB':>13}")
    for mode, count in (("answer", runs), ("silent", min(runs, 2))):
        seconds, peak = measure(mode, count)
        print(f"{mode:<10} {count:>4} {statistics.median(seconds):>9.2f} {max(seconds):>7.2f} "
              f"{peak:>13}")
    print(f"binary: {report_binary_path().stat().st_size} bytes (unstripped)")


if __name__ == "__main__":
    main()
