"""Pieces shared by the end-to-end tests and the benchmark.

Each session moves the calling process into fresh network and mount namespaces, points the
system resolver at a local responder, starts Xvfb and the real program, and finds its window.
Every wait is bounded and every process started here is killed when the session closes.
"""

import ctypes
import importlib.util
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from types import SimpleNamespace

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "tests" / "support"))
from suite import run_suite  # noqa: E402,F401  (the suites end through it)
PYTHON = "/usr/bin/python3"  # Debian's, which has dnslib; another python3 may come first on PATH
RESPONDER = HERE / "responder.py"

WINDOW_NAME = "Corvane"
PREFERENCE_FILE = Path("corvane-kit", "com.corvane.dnslens", "preferences.json")

# Where Wine and its menu builder write below a HOME: menus, desktop entries, icons, file
# types, its downloads and its default prefix.
WINE_HOME_FOLDERS = (Path(".local", "share"), Path(".config"), Path(".cache", "wine"),
                     Path(".wine"))


def home_snapshot(home):
    """What Wine could have changed below `home`: its top-level names, and each file below the
    folders Wine writes to, with its size and time of change."""
    files = {p: (p.lstat().st_size, p.lstat().st_mtime_ns)
             for folder in WINE_HOME_FOLDERS for p in Path(home, folder).rglob("*")
             if not p.is_dir()}
    return {"names": sorted(p.name for p in Path(home).iterdir()), "files": files}


def home_changes(before, after):
    """The differences between two snapshots of a HOME, as readable lines (none: unchanged)."""
    lines = [f"new at the top: {n}" for n in sorted(set(after["names"]) - set(before["names"]))]
    lines += [f"gone from the top: {n}"
              for n in sorted(set(before["names"]) - set(after["names"]))]
    lines += [f"{'changed' if p in before['files'] else 'new'}: {p}"
              for p in sorted(after["files"]) if after["files"][p] != before["files"].get(p)]
    lines += [f"gone: {p}" for p in sorted(set(before["files"]) - set(after["files"]))]
    return lines


def wine_environment(prefix):
    """Wine in `prefix`, without its Gecko and Mono installers, quiet, with a HOME of its own
    inside the prefix, and with the menus, desktop entries and icons its menu builder makes
    kept there too (the menu builder stays on: without it Wine has no notification area)."""
    Path(prefix, "home").mkdir(parents=True, exist_ok=True)
    return {"WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": str(Path(prefix, "home")),
            "XDG_DATA_HOME": str(Path(prefix, "xdg-data")),
            "XDG_CONFIG_HOME": str(Path(prefix, "xdg-config"))}


ACCENT_GREEN = (0x3F, 0xD9, 0x9A)
ERROR_RED = (0xFF, 0x7B, 0x72)
HOVER = (0x1F, 0x26, 0x2E)
INPUT_BACKGROUND = (0x16, 0x1B, 0x22)
DISABLED_BUTTON = (0x28, 0x29, 0x2E)

# Xvfb's one screen; without a window manager its work area is the whole of it.
SCREEN_SIZE = (1280, 1024)

# The wordmark is drawn in the accent colour too; it lives in the top rows.
HEADER_ROWS = 30

# glibc caps the timeout at 30 s; with a single attempt a silent server keeps the stub
# resolver waiting well past the program's 12-second deadline, so that deadline is what ends
# the lookup.
RESOLV_CONF = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n"
# Only files and DNS: a caching or resolved-style NSS module would bypass the responder.
NSSWITCH_CONF = "hosts: files dns\n"
RESOLVER_FILES = {"resolv.conf": RESOLV_CONF, "nsswitch.conf": NSSWITCH_CONF}

# Where X servers put the socket files of their displays.
X_SOCKET_DIR = "/tmp/.X11-unix"

CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
CLONE_NEWNET = 0x40000000


class WaitTimeout(AssertionError):
    pass


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns something true and returns that, or fails."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            raise WaitTimeout(f"gave up after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def binary_path():
    # Resolved here: the program starts in its own working folder.
    return Path(os.environ.get("DNSLENS_BINARY") or REPO / "build" / "corvane-dnslens").resolve()


def report_binary_path():
    return Path(os.environ.get("DNSLENS_REPORT_BINARY")
                or REPO / "build" / "corvane-dnslens-report").resolve()


def run_report_program(workdir, *arguments, extra_env=None):
    """Runs the report program to its end with the home and configuration folders that
    start_program gives the window in `workdir`, no session bus, and no system bus unless
    extra_env names one."""
    env = {**os.environ, "HOME": str(Path(workdir, "home")),
           "XDG_CONFIG_HOME": str(Path(workdir, "config")),
           "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + str(Path(workdir, "no-system-bus")),
           **(extra_env or {})}
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return subprocess.run([str(report_binary_path()), *arguments], env=env, cwd=workdir,
                          capture_output=True, text=True, timeout=90)


def roaming_folder(wine_prefix):
    """The Wine user's AppData\\Roaming in a prefix (Wine names the user after the Unix
    account), where the Windows program keeps its preference file."""
    users = [p for p in Path(wine_prefix, "drive_c", "users").iterdir()
             if p.name != "Public" and Path(p, "AppData", "Roaming").is_dir()]
    if len(users) != 1:
        raise OSError(f"expected one Wine user in {wine_prefix}, found {users}")
    return Path(users[0], "AppData", "Roaming")


def missing_prerequisite():
    """Why the suite cannot run on this machine, or None."""
    for tool in ("unshare", "ip", "mount", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    for module, package in (("dnslib", "python3-dnslib"), ("Xlib", "python3-xlib")):
        if importlib.util.find_spec(module) is None:
            return f"{package} is not installed"
    probe = ["unshare"] + ([] if os.geteuid() == 0 else ["--map-root-user"]) + \
        ["--net", "--mount", "true"]
    if subprocess.run(probe, capture_output=True, timeout=30).returncode != 0:
        return "no permission to create network and mount namespaces"
    return None


# --- namespaces -------------------------------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
_in_user_namespace = False


def _unshare(flags):
    if _libc.unshare(flags) != 0:
        err = ctypes.get_errno()
        raise OSError(err, f"unshare: {os.strerror(err)}")


def enter_private_namespaces(workdir, more_nameservers=(), nameserver="127.0.0.1",
                             loopback=(), search=()):
    """Moves this process into new network and mount namespaces whose resolver is nameserver
    and whose X socket folder is its own; the loopback carries the addresses of `loopback`
    too, so that public addresses are reached inside the namespace and nowhere else. The
    resolver configuration lists the domains of `search`, when given.

    more_nameservers are listed after it in resolv.conf; they are never asked while the
    responder answers. The process must be single-threaded (a mount namespace cannot be left
    otherwise). Earlier namespaces are simply dropped: nothing else lives in them once a
    session has closed.

    Xvfb picks the first display number whose abstract socket is free, and abstract sockets
    belong to the network namespace: in a fresh one that is always :0, the number every
    other session and any X server on the machine may hold too. Its socket file in the
    shared folder would then be replaced by the newest server, deleted by whichever ends
    first, and reached by clients that connect through the file (python-xlib does) on
    another session's server. A folder of the session's own keeps the file its own.
    """
    global _in_user_namespace
    flags = CLONE_NEWNET | CLONE_NEWNS
    if os.geteuid() != 0 and not _in_user_namespace:
        uid, gid = os.getuid(), os.getgid()
        _unshare(flags | CLONE_NEWUSER)
        Path("/proc/self/setgroups").write_text("deny")
        Path("/proc/self/uid_map").write_text(f"0 {uid} 1")
        Path("/proc/self/gid_map").write_text(f"0 {gid} 1")
        _in_user_namespace = True
    else:
        _unshare(flags)
    # Keep the bind mounts below from propagating back into the host's namespace.
    _run(["mount", "--make-rprivate", "/"])
    _run(["ip", "link", "set", "lo", "up"])
    for address in loopback:
        # An IPv6 one usable at once, without duplicate detection.
        _run(["ip", "addr", "add", address + ("/128" if ":" in address else "/32"), "dev", "lo"]
             + (["nodad"] if ":" in address else []))
    try:
        os.mkdir(X_SOCKET_DIR)
        os.chmod(X_SOCKET_DIR, 0o1777)  # as X servers make it, whatever the umask
    except FileExistsError:
        pass
    _run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X_SOCKET_DIR])
    files = dict(RESOLVER_FILES)
    files["resolv.conf"] = files["resolv.conf"].replace("127.0.0.1", nameserver)
    files["resolv.conf"] += "".join(f"nameserver {a}\n" for a in more_nameservers)
    if search:
        files["resolv.conf"] += "search " + " ".join(search) + "\n"
    for name, text in files.items():
        path = Path(workdir, name)
        path.write_text(text)
        _run(["mount", "--bind", str(path), f"/etc/{name}"])


def leave_private_namespaces():
    """Undoes the mounts; the next session's namespaces start as copies of these, and a
    mount whose source file was deleted cannot be mounted over."""
    for name in RESOLVER_FILES:
        _run(["umount", f"/etc/{name}"])
    _run(["umount", X_SOCKET_DIR])


def _run(argv):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise OSError(f"{' '.join(argv)} failed: {done.stderr.strip()}")


# --- processes --------------------------------------------------------------------------

def stop(proc, grace=2.0):
    """Ends proc's whole process group: SIGTERM, then SIGKILL after grace seconds."""
    if proc.poll() is None:
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 10.0)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                proc.wait(wait)
                break
            except subprocess.TimeoutExpired:
                continue
    for stream in (proc.stdout, proc.stderr):
        if stream:
            stream.close()


def _read_line(stream, timeout, what):
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        raise WaitTimeout(f"gave up after {timeout:g} s waiting for {what}")
    return stream.readline()


def start_responder(workdir, mode, delay=0.0, lifetime=180, extra_args=(), host="127.0.0.1",
                    name="responder"):
    """A responder on host, port 53; its log is <name>.jsonl ("queries.jsonl" for the first)."""
    log = Path(workdir, "queries.jsonl" if name == "responder" else f"{name}.jsonl")
    log.touch()
    with open(Path(workdir, f"{name}.err"), "w") as err:
        proc = subprocess.Popen(
            [PYTHON, str(RESPONDER), "--mode", mode, "--log", str(log), "--lifetime",
             str(lifetime), "--delay", str(delay), "--host", host, *extra_args],
            stdout=subprocess.PIPE, stderr=err, start_new_session=True, text=True)
    if _read_line(proc.stdout, 30, f"the responder on {host}").strip() != "ready":
        stop(proc)
        raise OSError("the responder did not start: " + Path(workdir, f"{name}.err").read_text())
    return proc, log


def start_stand_ins(case, folder, stand_ins):
    """A responder standing in for a public resolver on each address of `stand_ins` (host to
    (egress, responder arguments)), answering the probe name with that egress; returns each
    host's log. They stop when `case` is cleaned up."""
    logs = {}
    for host, (egress, args) in stand_ins.items():
        answers = Path(folder, f"{host.replace(':', '_')}.json")
        answers.write_text(json.dumps({"A": [egress], "AAAA": []}))
        proc, logs[host] = start_responder(folder, "answer", host=host,
                                           name="stand-in-" + host.replace(":", "_"),
                                           extra_args=["--answers-file", str(answers), *args])
        case.addCleanup(stop, proc)
    return logs


def start_xvfb(workdir, screen=SCREEN_SIZE, extra_args=()):
    """Starts Xvfb (with extra_args) on a display it picks itself, its screen `screen` pixels
    (width, height); returns the process and the DISPLAY value.

    The server never resets: by default it does when its last client leaves, and a client
    whose connection arrives before the server has run again (the program, started right
    after the check below, on a loaded machine) is dropped with the old generation.
    """
    read_end, write_end = os.pipe()
    with open(Path(workdir, "xvfb.err"), "w") as err:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % screen, "-nolisten", "tcp", "-noreset",
             "-br",  # a black root, so an unpainted window reads as black
             *extra_args],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=err,
            start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as displayfd:
        number = _read_line(displayfd, 30, "Xvfb").strip()
    if not number.isdigit():
        stop(proc)
        raise OSError("Xvfb did not start: " + Path(workdir, "xvfb.err").read_text())
    display = ":" + number
    # Seen once: the program started right after the number was reported could not connect.
    # Wait until a client actually gets through.
    wait_until(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=x_env(display),
                                      capture_output=True).returncode == 0,
               30, "Xvfb to accept clients")
    return proc, display


def start_program(workdir, display, extra_env=None, command=None):
    """Starts the program (or command, which runs it) with a fresh home, configuration and
    cache folder (Mesa keeps a shader cache)."""
    folders = {}
    for var, name in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                      ("XDG_CACHE_HOME", "cache")):
        folders[var] = str(Path(workdir, name))
        Path(folders[var]).mkdir(exist_ok=True)
    # Never the machine's system bus: the program would ask its resolver service, which asks
    # the network outside the namespace.
    no_system_bus = "unix:path=" + str(Path(workdir, "no-system-bus"))
    env = {**os.environ, "DISPLAY": display, "LIBGL_ALWAYS_SOFTWARE": "1", **folders,
           "DBUS_SYSTEM_BUS_ADDRESS": no_system_bus, **(extra_env or {})}  # extra_env wins
    env.pop("WAYLAND_DISPLAY", None)
    with open(Path(workdir, "program.out"), "w") as out, \
            open(Path(workdir, "program.err"), "w") as err:
        return subprocess.Popen(command or [str(binary_path())], env=env, cwd=workdir,
                                stdout=out, stderr=err, start_new_session=True)


# --- the window -------------------------------------------------------------------------

def x_env(display):
    return dict(os.environ, DISPLAY=display)


def find_window(display, timeout=30):
    """The id of the program's mapped window."""
    done = subprocess.run(
        ["xdotool", "search", "--sync", "--onlyvisible", "--name", WINDOW_NAME],
        env=x_env(display), capture_output=True, text=True, timeout=timeout)
    return int(done.stdout.split()[0])


def window_size(display, window):
    """(width, height) of the window as the X server has it."""
    done = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                          env=x_env(display), capture_output=True, text=True, check=True,
                          timeout=30)
    fields = dict(line.split("=", 1) for line in done.stdout.split())
    return int(fields["WIDTH"]), int(fields["HEIGHT"])


def resize_window(display, window, width, height):
    """Resizes the window as a client may, whatever size limits it has asked for."""
    subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                   env=x_env(display), check=True, timeout=30)


def scroll_down(display, window, x, y, clicks):
    """Turns the mouse wheel towards the user over (x, y) of the window."""
    pointer_to(display, window, x, y)
    subprocess.run(["xdotool", "click", "--repeat", str(clicks), "5"], env=x_env(display),
                   check=True, timeout=30)


def screenshot(display, window):
    """The window's pixels as the X server holds them."""
    from Xlib import X, display as xdisplay  # imported here: missing_prerequisite() checks it
    connection = xdisplay.Display(display)
    try:
        drawable = connection.create_resource_object("window", window)
        geometry = drawable.get_geometry()
        image = drawable.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    finally:
        connection.close()
    pixels = geometry.width * geometry.height
    if len(image.data) != 4 * pixels:
        raise OSError(f"expected 32-bit pixels, got {len(image.data)} bytes for {pixels}")
    rgb = bytearray(3 * pixels)  # the server's pixels are B, G, R, unused
    rgb[0::3], rgb[1::3], rgb[2::3] = image.data[2::4], image.data[1::4], image.data[0::4]
    return Screenshot(geometry.width, geometry.height, bytes(rgb))


def settled_screenshot(display, window, timeout=30):
    """A screenshot equal to the one before it: after a resize the window shows a frame or two
    of the old layout, and a click must aim at the new one."""
    last = [None]

    def same_twice():
        shot = screenshot(display, window)
        previous, last[0] = last[0], shot
        return shot if previous and (previous.width, previous.height, previous.rgb) == (
            shot.width, shot.height, shot.rgb) else None
    return wait_until(same_twice, timeout, "the window to stop changing")


def pointer_to(display, window, x, y, click=False):
    argv = ["xdotool", "mousemove", "--window", str(window), str(x), str(y)]
    if click:
        argv += ["click", "1"]
    subprocess.run(argv, env=x_env(display), check=True, timeout=30)


def park_pointer(display):
    """Moves the pointer to the screen's far corner, away from every widget."""
    subprocess.run(["xdotool", "mousemove", str(SCREEN_SIZE[0] - 1), str(SCREEN_SIZE[1] - 1)],
                   env=x_env(display), check=True, timeout=30)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


def request_close(display, window):
    """Asks the window to close as a window manager does: a WM_DELETE_WINDOW client message.

    (xdotool's own commands destroy the window or kill its client instead.)
    """
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    # Xlib's default handler would end this process if the window were already gone.
    xlib.XSetErrorHandler(_X_ERROR_HANDLER)
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise OSError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
            raise OSError("XSendEvent failed")
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)


class Screenshot:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def find(self, colour, box=None):
        """Positions (x, y) of pixels of exactly this colour inside box (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        needle = re.compile(re.escape(bytes(colour)))
        found = []
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
            for m in needle.finditer(row, max(0, x0) * 3, min(self.width, x1) * 3):
                if m.start() % 3 == 0:
                    found.append((m.start() // 3, y))
        return found

    def is_blank(self):
        return not self.rgb.strip(b"\0")

    def save(self, path):
        Path(path).write_bytes(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb)


def row_bands(rows, join=0):
    """Runs of consecutive row numbers, as (first, last) pairs; runs at most `join` rows apart
    are one (a line of text whose changed glyphs leave a row alike)."""
    bands = []
    for y in rows:
        if bands and y - bands[-1][1] - 1 <= join:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return [tuple(b) for b in bands]


def bounding_box(points):
    """(x0, y0, x1, y1) with exclusive ends, or None for no points."""
    if not points:
        return None
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def centre(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def chooser_box(shot):
    """The interval chooser, the only input-coloured fill (while the pointer is elsewhere)."""
    return bounding_box(shot.find(INPUT_BACKGROUND))


def address_area(shot):
    """Between the header and the control row: where the large address text is drawn."""
    chooser = chooser_box(shot)
    return (0, HEADER_ROWS, shot.width, chooser[1] if chooser else shot.height)


def refresh_button(shot, fill=ACCENT_GREEN):
    """The box of the refresh button in the given fill: the rightmost patch of that colour
    in the chooser's row (the button sits at the row's right edge)."""
    chooser = chooser_box(shot)
    if chooser is None:
        return None
    points = shot.find(fill, (chooser[2], chooser[1], shot.width, chooser[3]))
    columns = sorted({x for x, _ in points})
    if not columns:
        return None
    start = columns[-1]
    for x in reversed(columns):
        if start - x > 1:
            break
        start = x
    return bounding_box([(x, y) for x, y in points if x >= start])


SEPARATOR = (0x21, 0x26, 0x2D)


def separator_bands(shot, box=None):
    """The bands of rows (first, last) inside box (x0, y0, x1, y1), top to bottom, that the
    separator colour crosses for a third of the window's width or more."""
    x0, y0, x1, y1 = box or (0, 0, shot.width, shot.height)
    return row_bands([y for y in range(max(0, y0), min(shot.height, y1))
                      if len(shot.find(SEPARATOR, (x0, y, x1, y + 1))) * 3 >= shot.width])


def selected_rows(shot, box):
    """The rows of `box` (x0, y0, x1, y1) that a list's selection fills, as (first, last)
    bands: the accent blue laid over the dark background, bluer than any other colour the
    window draws (the focus fill, the same blue, shows only after keyboard use)."""
    x0, y0, x1, y1 = box
    rows = []
    for y in range(max(0, y0), min(shot.height, y1)):
        line = shot.rgb[(y * shot.width + x0) * 3:(y * shot.width + x1) * 3]
        blue = sum(1 for i in range(0, len(line), 3)
                   if line[i + 2] > line[i] + 40 and line[i + 2] > line[i + 1] + 20)
        if blue * 2 >= x1 - x0:
            rows.append(y)
    return row_bands(rows)


# --- tooltips, the clipboard and notices -----------------------------------------------

OVERLAY_BACKGROUND = (0x18, 0x1D, 0x25)


def tooltip_box(shot):
    """The box of the tooltip's fill, or None; a few pixels of its colour elsewhere (edges of
    anti-aliased shapes) are no tooltip."""
    box = bounding_box(shot.find(OVERLAY_BACKGROUND))
    points = shot.find(OVERLAY_BACKGROUND)
    return box if len(points) > 2000 else None


def clipboard(s):
    done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=x_env(s.display),
                          capture_output=True, text=True, timeout=30)
    return done.stdout


def copy_from(s):
    """Ctrl+C in the program's window."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(s.window)], env=x_env(s.display),
                   check=True, timeout=30)
    subprocess.run(["xdotool", "key", "ctrl+c"], env=x_env(s.display), check=True, timeout=30)


CLIPBOARD_MARKER = "(nothing copied yet)"


def mark_clipboard(s):
    """Puts a marker on the clipboard, which a copy then replaces."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=CLIPBOARD_MARKER,
                   text=True, env=x_env(s.display), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=30)
    wait_until(lambda: clipboard(s) == CLIPBOARD_MARKER, 30, "the marker on the clipboard")


def copy_replaced_marker(s, what):
    """What a copy put on the clipboard in the marker's place."""
    return wait_until(lambda: (lambda text: text if text != CLIPBOARD_MARKER else None)(
        clipboard(s)), 30, what)


def copied(s, what):
    """What Ctrl+C puts on the clipboard, once it has replaced a marker put there first."""
    mark_clipboard(s)
    copy_from(s)
    return copy_replaced_marker(s, what)


class NotificationBus:
    """A private session bus with dunst on the test's display, and a monitor that records
    every Notify call made on it."""

    def __init__(self, case, workdir, display):
        self.log = Path(workdir, "notify-calls.txt")
        with open(Path(workdir, "dbus.err"), "w") as err:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=err, text=True,
                                   start_new_session=True)
        case.addCleanup(stop, bus)
        self.address = bus.stdout.readline().strip()
        env = dict(x_env(display), DBUS_SESSION_BUS_ADDRESS=self.address)
        with open(Path(workdir, "dunst.err"), "w") as err:
            daemon = subprocess.Popen(["dunst"], env=env, stdout=err, stderr=err,
                                      start_new_session=True)
        case.addCleanup(stop, daemon)
        wait_until(lambda: self._owned(env), 30, "dunst to take the notification service")
        with open(self.log, "w") as out:
            monitor = subprocess.Popen(
                ["dbus-monitor", "--address", self.address,
                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
                stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
        case.addCleanup(stop, monitor)
        wait_until(lambda: self.log.stat().st_size > 0, 30, "the bus monitor to start")

    @staticmethod
    def _owned(env):
        done = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"],
            env=env, capture_output=True, text=True, timeout=30)
        return "boolean true" in done.stdout

    def notices(self):
        """The (summary, body) of every Notify call so far."""
        calls = self.log.read_text().split("member=Notify")[1:]
        found = []
        for call in calls:
            strings = re.findall(r'^\s+string "(.*?)"$', call, re.M | re.S)
            found.append((strings[2], strings[3]))  # after the app name and the icon
        return found

    def replaced_ids(self):
        """The notification each Notify call replaces, 0 for a new one."""
        calls = self.log.read_text().split("member=Notify")[1:]
        return [int(re.search(r"^\s+uint32 (\d+)$", call, re.M).group(1)) for call in calls]


# --- the responder's log ----------------------------------------------------------------

def read_log(path):
    """The logged queries, in the order they arrived."""
    lines = Path(path).read_text().splitlines()
    return sorted((json.loads(line) for line in lines if line.strip()), key=lambda e: e["t"])


class Lookup:
    """The queries of one resolver call: one question, or the A/AAAA pair, with retries."""

    def __init__(self, kind):
        self.kind = kind  # "address" or a PTR question name
        self.queries = []

    def asked(self):
        return {(q["qname"], q["qtype"]) for q in self.queries}

    def started(self):
        return self.queries[0]["t"]

    def finished(self):
        """When the last answer went out, or None while a question is unanswered."""
        times = [q["answered"] for q in self.queries]
        return None if None in times else max(times)


def group_lookups(entries, probe_name):
    """Splits the log into resolver calls, in order of arrival.

    A question asked again before its answer went out is a retry of the same call; asked
    after it, it belongs to a new call (a stub never repeats an answered question).
    """
    lookups = []
    for entry in entries:
        key = (entry["qname"], entry["qtype"])
        if entry["qname"] == probe_name + "." and entry["qtype"] in ("A", "AAAA"):
            kind = "address"
        elif entry["qtype"] == "PTR":
            kind = entry["qname"]
        else:
            continue  # the operator lookups and the path checks, which run beside the probes
        current = lookups[-1] if lookups else None
        answered_before = current is not None and any(
            (q["qname"], q["qtype"]) == key and q["answered"] is not None
            and q["answered"] <= entry["t"] for q in current.queries)
        if current is None or current.kind != kind or answered_before:
            current = Lookup(kind)
            lookups.append(current)
        current.queries.append(entry)
    return lookups


def split_probes(lookups):
    """Groups lookups into probes: an address lookup followed by its reverse lookups."""
    probes = []
    for lookup in lookups:
        if lookup.kind == "address" or not probes:
            probes.append([])
        probes[-1].append(lookup)
    return probes


def new_workdir():
    return Path(tempfile.mkdtemp(prefix="dnslens-e2e-"))


# --- a test case that runs the program --------------------------------------------------

class ProgramCase(unittest.TestCase):
    """Sessions of the real program; the suites' test classes derive from it."""

    def launch(self, mode, delay=0.0, responder_args=(), before_start=None, extra_env=None,
               preferences=None, resolver="127.0.0.1", loopback=(), screen=SCREEN_SIZE,
               search=()):
        """Starts Xvfb, the responder on `resolver` (with `responder_args`; none when mode is
        None) and the program (with `extra_env`, and `preferences` as its preference file
        when given), in
        namespaces whose loopback carries `loopback` too; `before_start(display)` runs just
        before the program starts, and what it returns is kept as `watched`. Xvfb's screen
        is `screen` pixels (width, height); resolv.conf searches the domains of `search`."""
        workdir = new_workdir()
        if os.environ.get("DNSLENS_E2E_KEEP"):
            print(f"\n{self.id()}: files kept in {workdir}", file=sys.stderr)
        else:
            self.addCleanup(shutil.rmtree, workdir, True)
        enter_private_namespaces(workdir, nameserver=resolver, loopback=loopback, search=search)
        self.addCleanup(leave_private_namespaces)
        log = None
        if mode is not None:
            responder, log = start_responder(workdir, mode, delay, extra_args=responder_args,
                                             host=resolver)
            self.addCleanup(stop, responder)
        xvfb, display = start_xvfb(workdir, screen)
        self.addCleanup(stop, xvfb)
        watched = before_start(display) if before_start else None
        if preferences is not None:
            stored = Path(workdir, "config", PREFERENCE_FILE)
            stored.parent.mkdir(parents=True)
            stored.write_text(preferences)
        program, window = self.show_program(workdir, display, extra_env)
        return SimpleNamespace(workdir=workdir, log=log, display=display, program=program,
                               window=window, watched=watched,
                               preferences=Path(workdir, "config", PREFERENCE_FILE))

    def show_program(self, workdir, display, extra_env=None):
        """Starts the program on `display` and finds its window; fails with its standard error
        when none appears."""
        program = start_program(workdir, display, extra_env)
        self.addCleanup(stop, program)
        park_pointer(display)
        try:
            window = find_window(display)
        except (subprocess.TimeoutExpired, IndexError):
            self.fail(f"no window appeared; exit status {program.poll()}; stderr:\n"
                      + Path(workdir, "program.err").read_text()[-2000:])
        return program, window

    def keep_session_bus(self):
        """Gives this process's session bus address back at the test's end: a test that points
        its program at a private bus sets it meanwhile."""
        saved = os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)

        def restore():
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
            if saved is not None:
                os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved
        self.addCleanup(restore)

    def refresh(self, s):
        """Presses "Refresh now" once the last cycle is done."""
        shot = wait_until(lambda: (lambda sh: sh if refresh_button(sh) else None)(
            settled_screenshot(s.display, s.window)), 30, "the refresh button enabled")
        pointer_to(s.display, s.window, *centre(refresh_button(shot)), click=True)
        park_pointer(s.display)

    def checked_report(self, s, needed):
        """The report Ctrl+C copies, once it holds every line of `needed`."""
        def report():
            text = copied(s, "the report")
            return text if all(line in text for line in needed) else None
        return wait_until(report, 60, f"the report to hold {needed}", interval=0.5)

    def shot(self, s, name=None):
        shot = screenshot(s.display, s.window)
        if name:
            shot.save(Path(s.workdir, name + ".ppm"))
        return shot

    def wait_for_screen(self, s, check, timeout, what):
        """The first screenshot that passes check."""
        def passing():
            shot = self.shot(s)
            return shot if check(shot) else None
        return wait_until(passing, timeout, what)
