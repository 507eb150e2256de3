#!/usr/bin/python3
"""Keys and scale in the real program under Xvfb, against the local DNS responder: quick key
taps as automation and remote desktops send them, the refresh shortcuts, Ctrl+C on the real
clipboard (xclip), and the window drawn at 1.5 (Xft.dpi 144).

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import json
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

import Xlib.display
from Xlib import X, Xatom

from harness import (ProgramCase, binary_path, copied, copy_replaced_marker, mark_clipboard,
                     missing_prerequisite, new_workdir, read_log, refresh_button, run_suite,
                     separator_bands, settled_screenshot, wait_until, x_env)
from responder import PROBE_NAME

# xdotool's gaps between the taps it sends, in milliseconds: none at all (taps of one key then
# share their X time), and its own default; every tap here arrives between two frames.
TAP_GAPS = (0, 12)
COPIES = 20
# Taps of one key sent at once, as a stuck key or a script may; each would cost two frames
# if every one were drawn.
BURST = 2000


def set_dpi(display, dpi):
    """Puts Xft.dpi in the screen's resources, as xrdb does; the program reads its scale there."""
    conn = Xlib.display.Display(display)
    root = conn.screen().root
    root.change_property(conn.intern_atom("RESOURCE_MANAGER"), Xatom.STRING, 8,
                         f"Xft.dpi:\t{dpi}\n".encode())
    conn.sync()
    conn.close()


def separator_thicknesses(shot):
    """The height of each band of rows in the separator colour across a third of the window or
    more, top to bottom."""
    return [last - first + 1 for first, last in separator_bands(shot)]


class InputTest(ProgramCase):
    def launch_with(self, addresses, before_start=None, count_frames=False):
        """The program against a responder whose answers set_answers changes; with
        count_frames, frame_counter.so logs its frames in self.frames_file."""
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        self.answers_file = Path(folder, "answers.json")
        self.frames_file = Path(folder, "frames.log")
        self.set_answers(addresses)
        extra_env = None
        if count_frames:
            extra_env = {"LD_PRELOAD": os.environ["DNSLENS_FRAME_COUNTER"],
                         "DNSLENS_FRAME_LOG": str(self.frames_file)}
        return self.launch("answer", responder_args=["--answers-file", str(self.answers_file)],
                           before_start=before_start, extra_env=extra_env)

    def frames_drawn(self):
        return len(self.frames_file.read_text().splitlines()) if self.frames_file.exists() else 0

    def set_answers(self, addresses):
        self.answers_file.write_text(json.dumps({"A": addresses, "AAAA": []}))

    @staticmethod
    def keys(s, *keys, gap=12):
        """Taps `keys` in the program's window, `gap` milliseconds apart."""
        env = x_env(s.display)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(s.window)], env=env, check=True,
                       timeout=30)
        subprocess.run(["xdotool", "key", "--delay", str(gap), *keys], env=env, check=True,
                       timeout=30)

    @staticmethod
    def probes_asked(s):
        return len([q for q in read_log(s.log) if q["qname"] == PROBE_NAME + "."
                    and q["qtype"] == "A"])

    @staticmethod
    def cycle_ended(s):
        wait_until(lambda: refresh_button(settled_screenshot(s.display, s.window)), 30,
                   "the refresh button enabled")

    def refresh_by_key(self, s, key, address):
        """Answers `address` from now on, taps `key` and waits until the history shows it."""
        self.cycle_ended(s)
        self.set_answers([address])
        asked = self.probes_asked(s)
        self.keys(s, key)
        wait_until(lambda: self.probes_asked(s) > asked, 10, f"{key} to start a lookup")
        wait_until(lambda: f"{address}  (changed)" in copied(s, "the report"), 30,
                   f"{address} in the history")

    def history_of_five(self, s):
        """Four refreshes, by F5 and Ctrl+R in turn, after the first lookup: five rows, the
        newest (192.0.2.5) first."""
        self.cycle_ended(s)
        for n, key in enumerate(["F5", "ctrl+r", "F5", "ctrl+r"], start=2):
            self.refresh_by_key(s, key, f"192.0.2.{n}")

    def test_f5_and_ctrl_r_refresh_and_quick_taps_move_the_selection_row_by_row(self):
        s = self.launch_with(["192.0.2.1"])
        self.history_of_five(s)
        for _ in range(3):  # past the chooser and the button to the history list
            self.keys(s, "Tab")
        self.keys(s, "Down")  # the first row
        self.assertRegex(copied(s, "the newest row"), r"^\d\d:\d\d:\d\d   192\.0\.2\.5  ")
        for gap in TAP_GAPS:
            self.keys(s, *["Down"] * 4, gap=gap)
            self.assertRegex(copied(s, "the oldest row"), r"^\d\d:\d\d:\d\d   192\.0\.2\.1$",
                             f"four Down taps {gap} ms apart")
            self.keys(s, *["Up"] * 4, gap=gap)
            self.assertRegex(copied(s, "the newest row"), r"^\d\d:\d\d:\d\d   192\.0\.2\.5  ",
                             f"four Up taps {gap} ms apart")

    def test_ctrl_c_copies_every_time(self):
        s = self.launch_with(["192.0.2.1"])
        self.cycle_ended(s)
        for i in range(COPIES):
            self.assertIn("192.0.2.1", copied(s, f"copy {i + 1} of {COPIES}"))

    @unittest.skipUnless(os.environ.get("DNSLENS_FRAME_COUNTER"),
                         "frame_counter.so is not built here (a sanitizer build)")
    def test_a_key_after_a_burst_of_taps_takes_effect_before_the_taps_could_all_be_drawn(self):
        """Ctrl+C sent right after BURST taps of one key used to wait for two frames a tap;
        the copy now comes in fewer frames than drawing every tap would take."""
        s = self.launch_with(["192.0.2.1"], count_frames=True)
        self.cycle_ended(s)
        mark_clipboard(s)
        before = self.frames_drawn()
        self.keys(s, *["x"] * BURST, "ctrl+c", gap=0)
        self.assertIn("192.0.2.1", copy_replaced_marker(s, "the copy after the burst"))
        self.assertLess(self.frames_drawn() - before, 2 * BURST,
                        "frames drawn from the burst to the copy")

    def test_separators_are_equally_thick_at_one_and_a_half(self):
        s = self.launch_with(["192.0.2.1"], before_start=lambda display: set_dpi(display, 144))
        self.cycle_ended(s)
        for n, key in enumerate(["F5", "F5"], start=2):  # three history rows, two between them
            self.refresh_by_key(s, key, f"192.0.2.{n}")
        self.cycle_ended(s)
        shot = settled_screenshot(s.display, s.window)
        shot.save(Path(s.workdir, "scale-1.5.ppm"))
        self.assertEqual(separator_thicknesses(shot), [2] * 4,
                         "the header's, the controls', and two between history rows")


def main():
    missing = missing_prerequisite()
    if not missing and shutil.which("xclip") is None:
        missing = "xclip is not installed"
    return run_suite("e2e_input", missing, needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
