#!/usr/bin/python3
"""The Windows program under Wine on Xvfb, in private network and mount namespaces, against
the local DNS responder: the queries it sends, what its window shows, what the registry
gives it, where it keeps its preferences, and how it ends.

Texts are checked against the Linux program: run in the same namespaces against the same
responder, it must draw the same pixels, row for row, except where a text holds a time.

Run with Debian's /usr/bin/python3. DNSLENS_WINDOWS_BINARY names corvane-dnslens.exe (CTest
names the copy its installer put into the prefix) and WINEPREFIX the Wine prefix that
tests/windows/run.sh made (defaults: build/windows/ in the repository); DNSLENS_BINARY names
the Linux program. DNSLENS_E2E_KEEP=1 keeps each test's folder. Exits 77 when the machine
cannot run the suite, unless CI=true, where that is a failure.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path
from types import SimpleNamespace

import e2e_test
from harness import (ACCENT_GREEN, PREFERENCE_FILE, REPO, binary_path, enter_private_namespaces,
                     find_window, home_changes, home_snapshot, leave_private_namespaces,
                     missing_prerequisite, new_workdir, park_pointer, read_log, refresh_button,
                     request_close, roaming_folder, row_bands, run_report_program, run_suite,
                     settled_screenshot, start_program, start_responder, start_xvfb, stop,
                     wait_until, wine_environment, x_env)
from project import project_version  # noqa: E402  (tests/support, which harness puts on the path)

WINDOWS_BUILD = REPO / "build" / "windows"
TITLE = "Corvane \u00b7 DNS Resolver Probe"
# A first start in the prefix is done by tests/windows/run.sh; later ones take seconds, or
# a minute on a busy machine.
WINDOW_TIMEOUT = 120

# The configured list the registry is seeded with. The Linux program, which draws the
# reference, reads the same list from resolv.conf (where the responder comes first).
SEEDED_NAMESERVERS = ("127.0.0.1", "192.0.2.53")
INTERFACE_KEY = ("HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\"
                 "{D2C0A5E1-7B1E-4C55-9E63-5EEDED000001}")
# The glyphs are rasterised by each platform's C library maths: an edge pixel may be a
# level or two apart.
COLOUR_TOLERANCE = 4
# Rows alike inside one changed line of text: far fewer than between two lines.
LINE_GAP = 4
# A zone both platforms name alike: Wine reports it as "Greenwich Standard Time", GMT.
TIME_ZONE = "GMT0"


def windows_binary():
    return Path(os.environ.get("DNSLENS_WINDOWS_BINARY")
                or WINDOWS_BUILD / "corvane-dnslens.exe").resolve()


def wine_prefix():
    return Path(os.environ.get("WINEPREFIX") or WINDOWS_BUILD / "wineprefix").resolve()


def wine_env():
    return dict(wine_environment(wine_prefix()), TZ=TIME_ZONE)


def wine(*argv):
    subprocess.run(["wine", *argv], env=dict(os.environ, DISPLAY="", **wine_env()),
                   check=True, capture_output=True, timeout=WINDOW_TIMEOUT)


def stop_wineserver():
    """Ends the prefix's wineserver, started inside the test's namespaces, so that the next
    test starts one in its own."""
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, **wine_env()),
                   capture_output=True, timeout=60)
    subprocess.run(["wineserver", "-w"], env=dict(os.environ, **wine_env()),
                   capture_output=True, timeout=60)


def alike(colour, other):
    return max(abs(a - b) for a, b in zip(colour, other)) <= COLOUR_TOLERANCE


def differing_columns(shot, y, other, other_y=None):
    """The columns where row y of shot differs from row other_y (default y) of other."""
    other_y = y if other_y is None else other_y
    return {x for x in range(shot.width)
            if not alike(shot.pixel(x, y), other.pixel(x, other_y))}


def band_columns(shot, band, other=None):
    """The columns of band where shot differs from other, or without other, the extent of
    the band's text: where it differs from the row above it, plain background."""
    return sorted(set().union(*(
        differing_columns(shot, y, other or shot, None if other else band[0] - 1)
        for y in range(band[0], band[1] + 1))))


class WindowsProgramTest(unittest.TestCase):
    # The Linux suite's checks of the responder's log, shared as they are.
    probes = e2e_test.ProgramTest.probes
    wait_for_probes = e2e_test.ProgramTest.wait_for_probes
    assert_probe = e2e_test.ProgramTest.assert_probe
    address_width = e2e_test.ProgramTest.address_width
    shot = e2e_test.ProgramTest.shot
    wait_for_screen = e2e_test.ProgramTest.wait_for_screen
    refresh_and_check_both_probes = e2e_test.ProgramTest.refresh_and_check_both_probes

    # Wine runs with a HOME of its own in the prefix: the real one stays as it was.
    @classmethod
    def setUpClass(cls):
        cls.real_home = home_snapshot(Path.home())

    @classmethod
    def tearDownClass(cls):
        changes = home_changes(cls.real_home, home_snapshot(Path.home()))
        if changes:
            raise AssertionError("Wine changed the real HOME:\n" + "\n".join(changes))

    def launch(self, mode, delay=0.0, extra_env=None, xvfb_args=()):
        workdir = new_workdir()
        if os.environ.get("DNSLENS_E2E_KEEP"):
            print(f"\n{self.id()}: files kept in {workdir}", file=sys.stderr)
        else:
            self.addCleanup(shutil.rmtree, workdir, True)
        enter_private_namespaces(workdir, SEEDED_NAMESERVERS[1:])
        self.addCleanup(leave_private_namespaces)
        self.addCleanup(stop_wineserver)
        responder, log = start_responder(workdir, mode, delay)
        self.addCleanup(stop, responder)

        # A first run: no preference folder, and an interface whose servers were set by hand.
        preferences = Path(roaming_folder(wine_prefix()), PREFERENCE_FILE)
        shutil.rmtree(preferences.parents[1], ignore_errors=True)
        wine("reg", "add", INTERFACE_KEY, "/v", "NameServer", "/t", "REG_SZ", "/d",
             ",".join(SEEDED_NAMESERVERS), "/f")
        self.addCleanup(wine, "reg", "delete", INTERFACE_KEY, "/f")

        xvfb, display = start_xvfb(workdir, extra_args=xvfb_args)
        self.addCleanup(stop, xvfb)
        program = start_program(workdir, display, dict(wine_env(), **(extra_env or {})),
                                ["wine", str(windows_binary())])
        self.addCleanup(stop, program)
        park_pointer(display)
        window = self.find_window(workdir, display, program)
        return SimpleNamespace(workdir=workdir, log=log, display=display, program=program,
                               window=window, preferences=preferences)

    def find_window(self, workdir, display, program):
        try:
            return find_window(display, WINDOW_TIMEOUT)
        except (subprocess.TimeoutExpired, IndexError):
            self.fail(f"no window appeared; exit status {program.poll()}; stderr:\n"
                      + Path(workdir, "program.err").read_text()[-2000:])

    def wait_for_result(self, s):
        self.wait_for_screen(
            s, lambda sh: self.address_width(sh, ACCENT_GREEN) >= e2e_test.MIN_ADDRESS_WIDTH
            and refresh_button(sh), 30, "the addresses in green and the button enabled")

    def reference_screenshot(self, s):
        """The Linux program's window after its first probe, in the same namespaces."""
        workdir = Path(s.workdir, "linux")
        workdir.mkdir()
        xvfb, display = start_xvfb(workdir)
        self.addCleanup(stop, xvfb)
        program = start_program(workdir, display, {"TZ": TIME_ZONE})
        self.addCleanup(stop, program)
        park_pointer(display)
        window = self.find_window(workdir, display, program)
        reference = SimpleNamespace(workdir=workdir, display=display, window=window)
        self.wait_for_result(reference)
        shot = settled_screenshot(display, window)
        shot.save(Path(workdir, "reference.ppm"))
        return shot

    def assert_same_but_times(self, shot, reference):
        """Row for row equal pixels, except three lines: the status (from its query time on),
        the last-updated line (only its time of day) and the history line (only its time)."""
        self.assertEqual((shot.width, shot.height), (reference.width, reference.height),
                         "the windows differ in size")
        differing = [y for y in range(shot.height) if differing_columns(shot, y, reference)]
        bands = row_bands(differing, join=LINE_GAP)
        # Where along each line's text its differences may lie, as fractions of its width, top
        # to bottom: "OK · query took " comes first; "Last updated: YYYY-MM-DD " before the
        # time and " +0000" after it; the history line's time leads. A line whose time came out
        # the same in both runs does not differ at all.
        allowed = [(0.25, 1.0), (0.55, 0.9), (0.0, 0.25)]
        self.assertLessEqual(len(bands), len(allowed),
                             f"rows that differ from the Linux program: {bands}")
        lines = iter(allowed)  # each band is a later line than the band above it
        for band in bands:
            text = band_columns(reference, band)
            left, width = text[0], text[-1] + 1 - text[0]
            changed = band_columns(shot, band, reference)
            span = ((changed[0] - left) / width, (changed[-1] + 1 - left) / width)
            self.assertTrue(any(start <= span[0] and span[1] <= end for start, end in lines),
                            f"rows {band} differ at {span} of their line; all bands: {bands}")

    def test_window_texts_registry_refresh_preferences_and_exit(self):
        s = self.launch("answer", e2e_test.ANSWER_DELAY)
        name = subprocess.run(["xdotool", "getwindowname", str(s.window)], env=x_env(s.display),
                              capture_output=True, text=True, timeout=30).stdout
        self.assertEqual(name.rstrip("\n"), TITLE)
        # Stored while the window was built, before it was shown.
        self.assertEqual(s.preferences.read_bytes(), e2e_test.FIRST_PREFERENCES.encode())

        self.wait_for_probes(s, 1)
        self.wait_for_result(s)
        # Over the DNS client: each origin answer read well enough to ask for its AS's name.
        wait_until(lambda: e2e_test.operators_looked_up(s.log), 30, "the operator lookups")
        self.refresh_and_check_both_probes(s)
        shot = settled_screenshot(s.display, s.window)
        shot.save(Path(s.workdir, "after-refresh.ppm"))

        request_close(s.display, s.window)
        wait_until(lambda: s.program.poll() is not None, 30, "the program to exit")
        self.assertEqual(s.program.returncode, 0)
        self.assertEqual(s.preferences.read_bytes(), e2e_test.FIRST_PREFERENCES.encode())

        self.assert_same_but_times(shot, self.reference_screenshot(s))

    def test_with_only_opengl_2_the_window_is_drawn_as_with_3_3(self):
        s = self.launch("answer", e2e_test.ANSWER_DELAY, {"MESA_GL_VERSION_OVERRIDE": "2.1"})
        self.wait_for_probes(s, 1)
        self.wait_for_result(s)
        shot = settled_screenshot(s.display, s.window)
        shot.save(Path(s.workdir, "legacy-gl.ppm"))
        self.assert_same_but_times(shot, self.reference_screenshot(s))

    def test_without_opengl_a_message_box_says_so_and_the_program_fails(self):
        # Its window is the only one, titled with the program's name.
        s = self.launch("answer", xvfb_args=["-extension", "GLX"])
        name = subprocess.run(["xdotool", "getwindowname", str(s.window)], env=x_env(s.display),
                              capture_output=True, text=True, timeout=30).stdout
        self.assertEqual(name.rstrip("\n"), "Corvane DNS Lens")
        self.assertIsNone(s.program.poll(), "the program waits for the box to be closed")
        self.shot(s, "message-box")
        request_close(s.display, s.window)
        wait_until(lambda: s.program.poll() is not None, 30, "the program to exit")
        self.assertEqual(s.program.returncode, 1)

    def test_closing_during_a_hanging_probe_exits_at_once_after_saving(self):
        s = self.launch("silent")
        first = wait_until(lambda: read_log(s.log), 30, "the program's first query")[0]
        s.preferences.unlink()
        request_close(s.display, s.window)
        wait_until(lambda: s.program.poll() is not None,
                   first["t"] + e2e_test.EXIT_BEFORE - time.monotonic(),
                   "the program to exit while its lookup still hangs")
        self.assertEqual(s.program.returncode, 0)
        self.assertEqual(s.preferences.read_bytes(), e2e_test.FIRST_PREFERENCES.encode())

    def test_a_preference_folder_removed_and_made_again_by_another_writer_loses_nothing(self):
        s = self.launch("answer", e2e_test.ANSWER_DELAY)
        folder = s.preferences.parent
        wait_until(s.preferences.exists, 30, "the start-up write")
        shutil.rmtree(folder)
        wait_until(folder.is_dir, 10, "the program to make its folder again")
        # Another writer takes the folder over; the program still sees what it writes.
        shutil.rmtree(folder)
        folder.mkdir()
        s.preferences.write_text('{"theirs":1}')
        merged = '{"interval_seconds":300,"theirs":1}\n'
        wait_until(lambda: s.preferences.read_text() == merged, 10, "the change merged")

        # A link to a preference file elsewhere is written through and stays a link; the file
        # it leads to is the user's whole word, so what it lacks leaves the store. A link to
        # anything else is never written through.
        dotfiles = Path(s.workdir, "dotfiles.json")
        dotfiles.write_text('{"other":true}')
        link_over(s.preferences, dotfiles)
        wait_until(lambda: dotfiles.read_text() == '{"other":true}\n', 10,
                   "the change written through the link")
        self.assertTrue(s.preferences.is_symlink())
        notes = Path(s.workdir, "notes.txt")
        notes.write_text("my notes\n")
        link_over(s.preferences, notes)

        request_close(s.display, s.window)
        wait_until(lambda: s.program.poll() is not None, 30, "the program to exit")
        self.assertEqual(notes.read_text(), "my notes\n")
        self.assertTrue(s.preferences.is_symlink())


def windows_report_binary():
    return windows_binary().with_name("corvane-dnslens-report.exe")


class WindowsReportTest(unittest.TestCase):
    """The console report program under Wine, each run in private namespaces (its command
    line asks nothing, but a wineserver left running outside them would carry a later test's
    queries out): beside the Linux report program in the same namespaces."""

    def namespaces(self, responder=False):
        workdir = new_workdir()
        self.addCleanup(shutil.rmtree, workdir, True)
        enter_private_namespaces(workdir, SEEDED_NAMESERVERS[1:])
        self.addCleanup(leave_private_namespaces)
        self.addCleanup(stop_wineserver)
        if responder:
            proc, _ = start_responder(workdir, "answer")
            self.addCleanup(stop, proc)
            wine("reg", "add", INTERFACE_KEY, "/v", "NameServer", "/t", "REG_SZ", "/d",
                 ",".join(SEEDED_NAMESERVERS), "/f")
            self.addCleanup(wine, "reg", "delete", INTERFACE_KEY, "/f")
        return workdir

    @staticmethod
    def windows_report(*arguments):
        return subprocess.run(["wine", str(windows_report_binary()), *arguments],
                              capture_output=True, text=True, timeout=WINDOW_TIMEOUT,
                              env=dict(os.environ, DISPLAY="", **wine_env()))

    def test_help_version_and_a_wrong_option(self):
        self.namespaces()
        done = self.windows_report("--version")
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, f"corvane-dnslens {project_version()}\n", ""))
        done = self.windows_report("--help")
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith("Usage: corvane-dnslens-report [--json]\n"),
                        done.stdout)
        done = self.windows_report("--jsn")
        self.assertEqual((done.returncode, done.stdout), (2, ""))
        self.assertTrue(done.stderr.startswith("corvane-dnslens-report: unknown option '--jsn'\n"),
                        done.stderr)

    def test_one_run_tells_what_the_linux_report_program_tells(self):
        workdir = self.namespaces(responder=True)
        runs = {
            # The Linux program with a home of its own and no system bus.
            "linux": lambda *arguments: run_report_program(workdir, *arguments),
            "windows": self.windows_report,
        }
        # How each system tells its transport differs (the registry's DNS over HTTPS against
        # resolv.conf), and so do the times.
        differing = re.compile(r"^(OK \u00b7 query took |Last updated: |  Transport: |"
                               r"  \d\d:\d\d:\d\d   )")
        texts = {}
        for name, run in runs.items():
            done = run()
            texts[name] = (done.returncode, [line for line in done.stdout.splitlines()
                                             if not differing.match(line)])
            print(f"\n{name} report, status {done.returncode}:\n{done.stdout}{done.stderr}",
                  file=sys.stderr)
        self.assertEqual(texts["windows"], texts["linux"])
        self.assertIn("  192.0.2.1  AS64500 DOC-NET-5, US", texts["windows"][1])

        documents = {}
        for name, run in runs.items():
            document = json.loads(run("--json").stdout)
            for varying in ("started_at", "query_ms"):
                document["probe"].pop(varying)
            # The names that do not exist are drawn afresh each run.
            document["checks"] = [(c["check"], c["verdict"], c["text"]) for c in document["checks"]
                                  if c["check"] != "transport"]
            documents[name] = document
        self.assertEqual(documents["windows"], documents["linux"])


def link_over(path, target):
    """Puts a symbolic link to target in path's place in one step, as mv -T does."""
    incoming = path.with_name("incoming")
    incoming.symlink_to(target)
    incoming.replace(path)


def main():
    missing = missing_prerequisite() or next(
        (f"{tool} is not installed" for tool in ("wine", "wineserver")
         if shutil.which(tool) is None), None)
    # tests/windows/run.sh makes the Windows program and the Wine prefix.
    return run_suite("windows e2e", missing,
                     needed=[windows_binary(), windows_report_binary(), binary_path(),
                             Path(wine_prefix(), "system.reg")])


if __name__ == "__main__":
    sys.exit(main())
