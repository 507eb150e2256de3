#!/usr/bin/python3
"""The real program's window under Xvfb carries the application's identity: the embedded
512-pixel icon as _NET_WM_ICON, and the identifier as WM_CLASS, which the desktop entry's
StartupWMClass names.

Run with Debian's /usr/bin/python3; DNSLENS_BINARY names the program. Exits 77 when the
machine cannot run it, unless CI=true, where that is a failure.
"""

import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from Xlib import X
from Xlib import display as xdisplay

from harness import (REPO, binary_path, enter_private_namespaces, find_window,
                     leave_private_namespaces, missing_prerequisite, new_workdir, run_suite,
                     start_program, start_responder, start_xvfb, stop, wait_until)

sys.path.insert(0, str(REPO / "tests" / "assets"))
import png_reader  # noqa: E402

APP_ID = "com.corvane.dnslens"
ICON_512 = REPO / "assets" / "icons" / "icon-512.png"


def argb_pixels(path):
    """The PNG's pixels as the window system's icon property holds them: ARGB per value."""
    values = []
    for row in png_reader.read(path).rgba_rows():
        for i in range(0, len(row), 4):
            r, g, b, a = row[i:i + 4]
            values.append(a << 24 | r << 16 | g << 8 | b)
    return values


class WindowIdentity(unittest.TestCase):
    def setUp(self):
        workdir = new_workdir()
        self.addCleanup(shutil.rmtree, workdir, True)
        enter_private_namespaces(workdir)
        self.addCleanup(leave_private_namespaces)
        responder, _ = start_responder(workdir, "answer")
        self.addCleanup(stop, responder)
        xvfb, self.display_name = start_xvfb(workdir)
        self.addCleanup(stop, xvfb)
        program = start_program(workdir, self.display_name)
        self.addCleanup(stop, program)
        try:
            window = find_window(self.display_name)
        except (subprocess.TimeoutExpired, IndexError):
            self.fail(f"no window appeared; exit status {program.poll()}; stderr:\n"
                      + Path(workdir, "program.err").read_text()[-2000:])
        self.x = xdisplay.Display(self.display_name)
        self.addCleanup(self.x.close)
        self.window = self.x.create_resource_object("window", window)

    def test_window_shows_the_embedded_icon_and_names_its_class(self):
        self.assertEqual(self.window.get_wm_class(), (APP_ID, APP_ID))

        # The icon follows the first frame.
        icon = wait_until(lambda: self.window.get_full_property(
            self.x.intern_atom("_NET_WM_ICON"), X.AnyPropertyType), 5, "a _NET_WM_ICON")
        values = list(icon.value)
        self.assertEqual(values[:2], [512, 512])
        self.assertEqual(len(values), 2 + 512 * 512, "exactly one image")
        self.assertEqual(values[2:], argb_pixels(ICON_512), "the icon is the embedded PNG")


def main():
    return run_suite("e2e", missing_prerequisite(), needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
