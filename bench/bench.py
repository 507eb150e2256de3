#!/usr/bin/python3
"""Figures for the real program under Xvfb, in private namespaces, against the local responder:
start-up to first frame, frames, CPU and wake-ups of each thread over an idle period while
files under a private /etc change, peak resident memory, the CPU and frames of a refresh (F5),
and the probe's time against the same DNS calls made bare; then the first frame and peak
memory against a bare GLFW + Dear ImGui window (bare_window) and the floor (floor_window), in
alternating runs on the same display; last, one table of the figures that count. Prints;
asserts nothing.

Frames are counted by frame_counter.so (LD_PRELOAD), which logs every glfwSwapBuffers: each
presented frame is one swap, and the program itself is left unchanged. The same library logs
the steps of a start-up (window system started, window made, GL context current, font atlas
built, first frame), for the profile printed with the comparison. Probe times are read from
the responder's log (first query received to last answer sent) for the program and for
bare_probe alike, so both are measured on the same clock in the same way.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import (ACCENT_GREEN, RESOLVER_FILES, address_area, binary_path,  # noqa: E402
                     bounding_box, centre, enter_private_namespaces, group_lookups,
                     missing_prerequisite, new_workdir,
                     park_pointer, pointer_to, read_log, refresh_button, request_close,
                     screenshot, settled_screenshot, split_probes, start_program, start_responder,
                     start_xvfb, stop, wait_until, x_env, WaitTimeout, WINDOW_NAME)
from responder import FORWARD_ANSWERS, PROBE_NAME  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
REVERSE_LOOKUPS = len(set(FORWARD_ANSWERS["A"] + FORWARD_ANSWERS["AAAA"]))
POLL = 0.01


def cpu_seconds(pid):
    """User plus system time of all the process's threads."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime (fields 14 and 15)


def context_switches(pid):
    """Voluntary and involuntary switches summed over the threads: roughly, wake-ups."""
    totals = [0, 0]
    for status in Path(f"/proc/{pid}/task").glob("*/status"):
        try:
            lines = status.read_text().splitlines()
        except FileNotFoundError:  # the thread ended meanwhile
            continue
        for line in lines:
            for i, key in enumerate(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                if line.startswith(key):
                    totals[i] += int(line.split()[1])
    return totals


SLEEPING_CALLS = {"0": "read", "7": "poll", "23": "select", "35": "nanosleep", "202": "futex",
                  "230": "clock_nanosleep", "232": "epoll_wait", "270": "pselect6",
                  "271": "ppoll", "281": "epoll_pwait", "441": "epoll_pwait2"}


def sleeping_in(task):
    """The system call (x86-64 numbers) a thread sleeps in, by name where known."""
    try:
        call = Path(task, "syscall").read_text().split()[0]
    except PermissionError:
        return "?"
    return SLEEPING_CALLS.get(call, f"call {call}")


def thread_switches(pid):
    """{thread id: (name, voluntary plus involuntary switches)} of the live threads; the name
    is the thread's with the call it sleeps in, which tells unnamed threads apart."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = Path(task, "comm").read_text().strip() + " in " + sleeping_in(task)
            lines = Path(task, "status").read_text().splitlines()
        except FileNotFoundError:  # the thread ended meanwhile
            continue
        switches = sum(int(line.split()[1]) for line in lines
                       if line.startswith(("voluntary_ctxt_switches:",
                                           "nonvoluntary_ctxt_switches:")))
        threads[int(task.name)] = (name, switches)
    return threads


def thread_cpu_ns(pid, tid):
    """Time the thread ran, in ns (schedstat: finer than the clock ticks of stat)."""
    return int(Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[0])


def private_etc(workdir):
    """Lays a layer of the bench's own over /etc in this mount namespace, so that the files
    it changes there never reach the machine's /etc, and puts the responder's resolver files
    back on top. The caller is in its private namespaces already."""
    layer = Path(workdir, "etc-layer")
    layer.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", str(layer)], check=True, timeout=30)
    Path(layer, "upper").mkdir()
    Path(layer, "work").mkdir()
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    f"lowerdir=/etc,upperdir={layer}/upper,workdir={layer}/work", "/etc"],
                   check=True, timeout=30)
    for name in RESOLVER_FILES:
        subprocess.run(["mount", "--bind", str(Path(workdir, name)), f"/etc/{name}"],
                       check=True, timeout=30)
        if Path("/etc", name).read_text() != Path(workdir, name).read_text():
            raise OSError(f"/etc/{name} is not the bench's own")


def change_etc(seconds, files=10):
    """Over `seconds`, creates, writes and renames `files` files under /etc (the private layer),
    none of them the resolver's configuration, evenly spread."""
    def churn():
        for i in range(files):
            time.sleep(seconds / (files + 1))
            made = Path("/etc", f"bench-churn-{i}.tmp")
            made.write_text("made\n")
            with made.open("a") as f:
                f.write("written\n")
            made.rename(made.with_suffix(".conf"))
    thread = threading.Thread(target=churn, daemon=True)
    thread.start()
    return thread


def idle_figures(pid, frames_path, seconds):
    """Frames, CPU (s) and the switches of each thread over `seconds` while /etc changes."""
    cpu0, threads0, frames0 = cpu_seconds(pid), thread_switches(pid), len(frame_times(frames_path))
    churn = change_etc(seconds)
    time.sleep(seconds)
    churn.join()
    cpu1, threads1, frames1 = cpu_seconds(pid), thread_switches(pid), len(frame_times(frames_path))
    woken = {tid: (name, switches - threads0.get(tid, (name, 0))[1])
             for tid, (name, switches) in threads1.items()}
    return {"frames": frames1 - frames0, "cpu": cpu1 - cpu0, "threads": woken,
            "ended": len(set(threads0) - set(threads1))}


def print_idle(what, seconds, idle):
    woken = idle["threads"]
    print(f"{what}, idle {seconds:g} s while ten files under /etc change: frames "
          f"{idle['frames']}, CPU {idle['cpu'] * TICKS:.0f} ticks, wake-ups "
          f"{sum(w for _, w in woken.values())} (threads ended meanwhile: {idle['ended']})")
    for tid, (name, switches) in sorted(woken.items()):
        print(f"  thread {tid:>8} {name:40} {switches:5d} wake-ups")


def status_field(pid, key):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return line.split()[1]
    return None


def frame_times(path):
    return [float(line) for line in Path(path).read_text().split()] if Path(path).exists() else []


def complete_probes(log):
    probes = split_probes(group_lookups(read_log(log), PROBE_NAME))
    return [p for p in probes
            if len(p) == REVERSE_LOOKUPS + 1 and all(lookup.finished() for lookup in p)]


def probe_span_ms(probe):
    return (probe[-1].finished() - probe[0].started()) * 1000


def mapped_window(display):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_NAME],
                          env=x_env(display), capture_output=True, text=True, timeout=30)
    return int(done.stdout.split()[0]) if done.stdout.split() else None


def summary(values, unit):
    return (f"median {statistics.median(values):.2f} {unit}, min {min(values):.2f} {unit}, "
            f"max {max(values):.2f} {unit} ({len(values)} runs)")


def shows_result(shot):
    box = bounding_box(shot.find(ACCENT_GREEN, address_area(shot)))
    return box and box[2] - box[0] > 200 and refresh_button(shot)


STARTUP_EVENTS = ("loaded", "window system", "window made", "context current", "atlas built",
                  "read back", "shown", "first frame")


def startup_events(path, started):
    """The start-up log of frame_counter.so as {event: seconds since `started`}."""
    if not Path(path).exists():
        return {}
    events = {}
    for line in Path(path).read_text().splitlines():
        name, _, at = line.rpartition(" ")
        events[name] = float(at) - started
    return events


def first_frame_and_peak(workdir, launch, frame_counter, settle):
    """Start to first presented frame (s), peak resident memory (KiB), the start-up's events
    (s from the start) and the CPU time of all its threads until the first frame (s, read
    within a poll of it) of one start-up; the peak is read `settle` seconds after the first
    frame."""
    frames_path, events_path = Path(workdir, "first-frame.log"), Path(workdir, "startup.log")
    frames_path.unlink(missing_ok=True)
    events_path.unlink(missing_ok=True)
    started = time.monotonic()
    proc = launch({"LD_PRELOAD": frame_counter, "DNSLENS_FRAME_LOG": str(frames_path),
                   "DNSLENS_STARTUP_LOG": str(events_path)})
    try:
        try:
            first = wait_until(lambda: frame_times(frames_path), 30, "a first frame", POLL)[0]
            cpu = cpu_seconds(proc.pid)
        except WaitTimeout:
            print(f"bench: no frame from {proc.args[0]}, exit status {proc.poll()}",
                  file=sys.stderr)
            raise
        time.sleep(settle)
        peak = int(status_field(proc.pid, "VmHWM"))
    finally:
        stop(proc)
    return first - started, peak, startup_events(events_path, started), cpu


def print_profiles(figures):
    """Median time from the start to each start-up event, per launcher, side by side."""
    names = list(figures)
    print("start-up profile, ms from the process's start (medians; - : no such step), and "
          "the CPU time its threads spent until the first frame:")
    print(f"  {'':18}" + "".join(f"{name:>34}" for name in names))
    for event in STARTUP_EVENTS:
        cells = []
        for name in names:
            times = [run[2][event] for run in figures[name] if event in run[2]]
            cells.append(f"{statistics.median(times) * 1000:34.1f}" if times else f"{'-':>34}")
        print(f"  {event:18}" + "".join(cells))
    cpu = [f"{statistics.median(run[3] for run in figures[name]) * 1000:34.1f}"
           for name in names]
    print(f"  {'CPU until then':18}" + "".join(cpu) + "  (10 ms ticks)")


PROGRAM_SETTINGS = {"MESA_SHADER_CACHE_DISABLE": "true", "GALLIVM_PERF": "nopt"}


def reference_launcher(args, executable, workdir, display, driver_env):
    def launch(extra_env):
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", **driver_env,
                   **extra_env)
        return subprocess.Popen([executable], env=env, cwd=workdir, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
    return launch


def compare_with_bare(args, workdir, display):
    """Medians over alternating runs, and the program's figures as multiples of the bare
    window's: as it runs by default, with the shader cache off as the program keeps it, and
    under every driver setting the program makes (kit/glfw/driver_defaults_linux.cpp); and of
    the floor's under those settings. The program keeps Mesa's shader cache off (it writes
    nothing to disk but its preferences); the bare window's cache is warm after its first run
    and spares it the shader compilation of its first frame. The program also compiles shaders
    unoptimised, a choice of its own, so the reference that counts is the bare window under
    the same settings. Answers {reference: (program / reference first frame, peak)} with the
    medians themselves."""
    def bare(driver_env):
        return reference_launcher(args, args.bare_window, workdir, display, driver_env)

    def program(extra_env):
        return start_program(workdir, display, extra_env)

    no_cache = {"MESA_SHADER_CACHE_DISABLE": "true"}
    references = {"bare window": bare({}), "bare window, shader cache off": bare(no_cache),
                  "bare window, program's settings": bare(PROGRAM_SETTINGS),
                  "floor, program's settings":
                      reference_launcher(args, args.floor_window, workdir, display,
                                         PROGRAM_SETTINGS)}
    launchers = {"program": program, **references}
    figures = {name: [] for name in launchers}
    load_before = os.getloadavg()
    for _ in range(args.pairs):
        for name, launch in launchers.items():
            figures[name].append(first_frame_and_peak(workdir, launch, args.frame_counter,
                                                      args.peak_settle))
    print("load average (1, 5, 15 min) before / after the start-ups: "
          + ", ".join(f"{load:.2f}" for load in load_before) + " / "
          + ", ".join(f"{load:.2f}" for load in os.getloadavg()))
    print_profiles(figures)
    print("first frame, ms (quartiles: start-ups vary with the machine's load):")
    for name, runs in figures.items():
        q1, q2, q3 = statistics.quantiles([f[0] * 1000 for f in runs])
        print(f"  {name:34} {q1:6.1f} {q2:6.1f} {q3:6.1f}")
    medians = {name: (statistics.median(f[0] for f in runs),
                      statistics.median(f[1] for f in runs)) for name, runs in figures.items()}
    # Paired: each round's program start-up against the reference's of the same round.
    ratios = {name: statistics.median(p[0] / r[0] for p, r in zip(figures["program"], runs))
              for name, runs in figures.items()}
    p_frame, p_peak = medians["program"]
    for reference in references:
        b_frame, b_peak = medians[reference]
        print(f"against the {reference} (medians of {args.pairs} runs each, "
              f"VmHWM {args.peak_settle:g} s after the first frame):")
        print(f"  first frame, program / reference:  {p_frame * 1000:8.1f} / "
              f"{b_frame * 1000:.1f} ms = {p_frame / b_frame:.3f}x "
              f"(median of the rounds' ratios {ratios[reference]:.3f}x)")
        print(f"  peak RSS, program / reference:     {p_peak / 1024:8.1f} / "
              f"{b_peak / 1024:.1f} MiB = {p_peak / b_peak:.3f}x")
    return medians, ratios


def wait_for_still(frames_path, quiet=0.5, timeout=30):
    """Waits until no frame has come for `quiet` seconds."""
    def still():
        frames = frame_times(frames_path)
        return not frames or time.monotonic() - frames[-1] >= quiet
    wait_until(still, timeout, "the frames to stop", POLL)


def refresh_by_key(display, window, pid, log, frames_path, done):
    """One refresh from F5: the process's CPU (s, clock ticks), the UI thread's (s), and the
    frames drawn (times from the key, s) until the result shows and frames have stopped."""
    wait_for_still(frames_path)
    cpu0, ui0, frames0 = cpu_seconds(pid), thread_cpu_ns(pid, pid), len(frame_times(frames_path))
    pressed = time.monotonic()
    subprocess.run(["xdotool", "key", "F5"], env=x_env(display), check=True, timeout=30)
    wait_until(lambda: len(complete_probes(log)) > done, 30, "the refresh to finish")
    wait_until(lambda: shows_result(screenshot(display, window)), 30, "the result")
    wait_for_still(frames_path)
    frames = [t - pressed for t in frame_times(frames_path)[frames0:]]
    return cpu_seconds(pid) - cpu0, (thread_cpu_ns(pid, pid) - ui0) / 1e9, frames


CPU_ROUNDS = 200  # the clock ticks of 10 ms come to 0.05 ms a round


def bare_probe_cpu(args):
    """The bare DNS calls of a probe: the wall times (ms) of `args.rounds` rounds, and the CPU
    (s) a round takes, over CPU_ROUNDS rounds of their own after them."""
    bare = subprocess.run([args.bare_probe, PROBE_NAME, str(args.rounds)], check=True,
                          capture_output=True, text=True, timeout=120)
    before = os.times()
    subprocess.run([args.bare_probe, PROBE_NAME, str(CPU_ROUNDS)], check=True,
                   capture_output=True, timeout=300)
    after = os.times()
    cpu = (after.children_user - before.children_user
           + after.children_system - before.children_system)
    return [float(v) for v in bare.stdout.split()], cpu / CPU_ROUNDS


def bare_window_idle(args, workdir, display):
    """The idle figures of the bare window under the program's settings."""
    frames_path = Path(workdir, "bare-frames.log")
    proc = reference_launcher(args, args.bare_window, workdir, display, PROGRAM_SETTINGS)(
        {"LD_PRELOAD": args.frame_counter, "DNSLENS_FRAME_LOG": str(frames_path)})
    try:
        wait_until(lambda: frame_times(frames_path), 30, "the bare window's first frame", POLL)
        time.sleep(args.settle)
        return idle_figures(proc.pid, frames_path, args.idle)
    finally:
        stop(proc)


def load():
    return "load " + ", ".join(f"{value:.2f}" for value in os.getloadavg())


def print_table(table):
    """The figures that count, in one table."""
    print()
    print("| figure | program | reference | ratio |")
    print("| --- | --- | --- | --- |")
    for row in table:
        print("| " + " | ".join(row) + " |")


def run(args, workdir):
    enter_private_namespaces(workdir)
    private_etc(workdir)
    responder, log = start_responder(workdir, "answer")
    xvfb, display = start_xvfb(workdir)
    table = []
    try:
        park_pointer(display)
        if not args.only_compare:
            table += measure_program(args, workdir, display, log)
        if args.pairs:  # after the probes above, whose figures its start-ups would mix into
            table += compare_rows(args, workdir, display)
    finally:
        for proc in (xvfb, responder):
            stop(proc)
    print_table(table)


def compare_rows(args, workdir, display):
    at = load()
    medians, ratios = compare_with_bare(args, workdir, display)
    p_frame, p_peak = medians["program"]
    rows = []
    for reference, what in (("bare window, shader cache off",
                             "first shown frame vs the bare window, shader cache off"),
                            ("bare window, program's settings",
                             "first shown frame vs the bare window, program's driver settings"),
                            ("floor, program's settings",
                             "first shown frame vs the floor (context, one shader, one frame), "
                             "program's settings")):
        b_frame = medians[reference][0]
        rows.append((f"{what} ({args.pairs} pairs, {at})", f"{p_frame * 1000:.1f} ms",
                     f"{b_frame * 1000:.1f} ms",
                     f"{p_frame / b_frame:.3f}x (paired {ratios[reference]:.3f}x)"))
    b_peak = medians["bare window, program's settings"][1]
    rows.append(("peak memory vs the bare window, program's driver settings",
                 f"{p_peak / 1024:.1f} MiB", f"{b_peak / 1024:.1f} MiB",
                 f"{p_peak / b_peak:.3f}x"))
    return rows


def measure_program(args, workdir, display, log):
    """The program's own figures, printed; answers the table's rows for them."""
    frames_path = Path(workdir, "frames.log")
    started = time.monotonic()
    program = start_program(workdir, display, {"LD_PRELOAD": args.frame_counter,
                                               "DNSLENS_FRAME_LOG": str(frames_path)})
    try:
        window = wait_until(lambda: mapped_window(display), 30, "the window", POLL)
        mapped = time.monotonic()
        wait_until(lambda: not screenshot(display, window).is_blank(), 30, "a painted window",
                   POLL)
        painted = time.monotonic()
        wait_until(lambda: complete_probes(log), 30, "the first probe")
        wait_until(lambda: shows_result(screenshot(display, window)), 30, "the first result")
        frames = frame_times(frames_path)

        time.sleep(args.settle)  # let start-up work finish before the idle period
        idle_load = load()
        idle = idle_figures(program.pid, frames_path, args.idle)
        # The pointer comes to rest on the address: its tooltip waits, without frames between.
        shot = settled_screenshot(display, window)
        address = bounding_box(shot.find(ACCENT_GREEN, address_area(shot)))
        resting_from = len(frame_times(frames_path))
        pointer_to(display, window, address[0] + 10, (address[1] + address[3]) // 2)
        time.sleep(args.rest)
        resting = frame_times(frames_path)[resting_from:]
        park_pointer(display)

        for done in range(1, args.rounds):
            button = refresh_button(settled_screenshot(display, window))
            pointer_to(display, window, *centre(button), click=True)
            wait_until(lambda: len(split_probes(group_lookups(read_log(log), PROBE_NAME))) > done,
                       30, "the click to start a probe")
            park_pointer(display)
            wait_until(lambda: len(complete_probes(log)) > done, 30, "the probe to finish")
            wait_until(lambda: shows_result(screenshot(display, window)), 30, "the result")
        program_spans = [probe_span_ms(p) for p in complete_probes(log)]

        refresh_load = load()
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], env=x_env(display),
                       check=True, timeout=30)
        refreshes = [refresh_by_key(display, window, program.pid, log, frames_path,
                                    len(complete_probes(log))) for _ in range(args.rounds)]

        probes_before_bare = len(complete_probes(log))
        bare_wall, bare_cpu = bare_probe_cpu(args)
        bare_spans = [probe_span_ms(p) for p in
                      complete_probes(log)[probes_before_bare:probes_before_bare + args.rounds]]

        peak = status_field(program.pid, "VmHWM")
        threads = status_field(program.pid, "Threads")
        close_sent = time.monotonic()
        request_close(display, window)
        program.wait(30)
        closed = time.monotonic()
    finally:
        stop(program)
    bare_idle = bare_window_idle(args, workdir, display)

    ms = 1000
    print(f"start to window mapped:              {(mapped - started) * ms:8.1f} ms "
          f"(polled every {POLL * ms:.0f} ms)")
    if frames:
        print(f"start to first frame presented:      {(frames[0] - started) * ms:8.1f} ms "
              f"(first glfwSwapBuffers returned)")
    else:
        print("start to first frame presented:           n/a (glfwSwapBuffers not interposed)")
    print(f"start to first painted screenshot:   {(painted - started) * ms:8.1f} ms "
          f"(screenshots back to back)")
    print(f"frames until the first result shown: {len(frames):8d}")
    print_idle(f"program ({idle_load})", args.idle, idle)
    print_idle("bare window, program's settings", args.idle, bare_idle)
    print(f"pointer at rest on the address {args.rest:g} s: frames {len(resting)}, at "
          + ", ".join(f"{(t - resting[0]) * ms:.0f}" for t in resting) + " ms")
    cpu = [r[0] for r in refreshes]
    ui = [r[1] for r in refreshes]
    counts = [len(r[2]) for r in refreshes]
    typical = sorted(refreshes, key=lambda r: len(r[2]))[len(refreshes) // 2][2]
    print(f"refresh by F5 ({refresh_load}), {args.rounds} rounds: CPU mean "
          f"{statistics.mean(cpu) * ms:.1f} ms (clock ticks of {ms / TICKS:.0f} ms), UI thread "
          f"median {statistics.median(ui) * ms:.1f} ms, frames median "
          f"{statistics.median(counts)} (min {min(counts)}, max {max(counts)})")
    print("  a typical refresh's frames, ms from the key: "
          + ", ".join(f"{t * ms:.0f}" for t in typical))
    print(f"peak resident memory (VmHWM):        {int(peak) / 1024:8.1f} MiB, "
          f"{threads} threads at the end")
    print(f"probe, program, log span:            {summary(program_spans, 'ms')}")
    print(f"probe, bare calls, log span:         {summary(bare_spans, 'ms')}")
    print(f"probe, bare calls, own wall time:    {summary(bare_wall, 'ms')}")
    print(f"probe, bare calls, CPU per round:    {bare_cpu * ms:8.1f} ms")
    print(f"program's added time per probe:      "
          f"{statistics.median(program_spans) - statistics.median(bare_spans):+.2f} ms (medians)")
    print(f"close request to process exit:       {(closed - close_sent) * ms:8.1f} ms, "
          f"exit status {program.returncode}")

    woken = sum(w for _, w in idle["threads"].values())
    busiest = sorted(idle["threads"].values(), key=lambda t: -t[1])[:4]
    return [
        (f"idle {args.idle:g} s, pointer parked, ten files under /etc changing ({idle_load})",
         f"{idle['frames']} frames, {idle['cpu'] * TICKS:.0f} CPU ticks, {woken} wake-ups "
         f"(most: " + ", ".join(f"{name} {w}" for name, w in busiest) + ")",
         f"bare: {bare_idle['frames']} frames, "
         f"{sum(w for _, w in bare_idle['threads'].values())} wake-ups", "-"),
        (f"CPU of one refresh (F5), {args.rounds} rounds ({refresh_load})",
         f"{statistics.mean(cpu) * ms:.0f} ms, UI thread {statistics.median(ui) * ms:.1f} ms, "
         f"{statistics.median(counts)} frames",
         f"the DNS work, bare calls: {bare_cpu * ms:.1f} ms", "-"),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frame-counter", required=True, help="frame_counter.so")
    parser.add_argument("--bare-probe", required=True, help="the bare_probe executable")
    parser.add_argument("--bare-window", required=True, help="the bare_window executable")
    parser.add_argument("--floor-window", required=True, help="the floor_window executable")
    parser.add_argument("--pairs", type=int, default=25,
                        help="start-ups of the program and of each bare window compared "
                        "(0: none)")
    parser.add_argument("--peak-settle", type=float, default=1.0,
                        help="seconds after the first frame at which peak memory is read")
    parser.add_argument("--only-compare", action="store_true",
                        help="stop after the comparison with the bare window")
    parser.add_argument("--idle", type=float, default=60.0, help="idle period in seconds")
    parser.add_argument("--rest", type=float, default=10.0,
                        help="seconds the pointer rests on the address")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds before it")
    parser.add_argument("--rounds", type=int, default=10, help="probes timed of each kind")
    args = parser.parse_args()
    if not binary_path().is_file():
        print(f"bench: no program at {binary_path()}", file=sys.stderr)
        return 1
    reason = missing_prerequisite()
    if reason:
        print(f"bench: cannot run: {reason}", file=sys.stderr)
        return 1
    workdir = new_workdir()
    try:
        run(args, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
