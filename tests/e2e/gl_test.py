#!/usr/bin/python3
"""The real program under Xvfb where OpenGL 3.3 is missing: with only OpenGL 2.1 (Mesa's
version override) it draws the same window as with 3.3, and without GLX at all it says why,
on standard error and in a desktop notice (dunst on a private bus), and exits with failure.

Run with Debian's /usr/bin/python3; DNSLENS_BINARY names the program. DNSLENS_E2E_KEEP=1
keeps each test's folder (logs, screenshots). Exits 77 when the machine cannot run the
suite, unless CI=true, where that is a failure.
"""

import shutil
import subprocess
import sys
from pathlib import Path
from types import SimpleNamespace

from harness import (ACCENT_GREEN, NotificationBus, ProgramCase, address_area, binary_path,
                     bounding_box, enter_private_namespaces, leave_private_namespaces,
                     missing_prerequisite, new_workdir, refresh_button, row_bands, run_suite,
                     settled_screenshot, start_program, start_xvfb, stop, wait_until, x_env)
from operator_test import SilentBus

ONLY_LEGACY_GL = {"MESA_GL_VERSION_OVERRIDE": "2.1"}
# The em dash shown before the first result is one glyph; the three addresses are ~40.
MIN_ADDRESS_WIDTH = 200
# Lines whose text holds a time, which two runs draw apart: the status line (the query's
# duration), the last-updated line and the history line.
TIME_LINES = 3
# Taller than one line of text at scale 1, lower than two.
LINE_HEIGHT = 40
# Rows alike inside one changed line of text: far fewer than between two lines.
LINE_GAP = 4
NO_GL_SUMMARY = "Corvane DNS Lens cannot open its window"

# Whether GLFW gets a 3.3 core context on the display: the program's first choice.
CORE_CONTEXT_PROBE = """
import ctypes, sys
glfw = ctypes.CDLL("libglfw.so.3")
glfw.glfwCreateWindow.restype = ctypes.c_void_p
if not glfw.glfwInit():
    sys.exit(2)
for hint, value in ((0x22002, 3), (0x22003, 3), (0x22008, 0x32001), (0x22006, 1), (0x20004, 0)):
    glfw.glfwWindowHint(hint, value)  # version 3.3, core profile, forward-compatible, hidden
sys.exit(0 if glfw.glfwCreateWindow(64, 64, b"probe", None, None) else 1)
"""


def differing_rows(shot, other):
    width = 3 * shot.width
    return [y for y in range(shot.height)
            if shot.rgb[y * width:(y + 1) * width] != other.rgb[y * width:(y + 1) * width]]


class OpenGlTest(ProgramCase):
    def result_shown(self, display, window):
        """A settled screenshot with the addresses in green and the button enabled."""
        def shown():
            shot = settled_screenshot(display, window)
            box = bounding_box(shot.find(ACCENT_GREEN, address_area(shot)))
            return shot if box and box[2] - box[0] >= MIN_ADDRESS_WIDTH and \
                refresh_button(shot) else None
        return wait_until(shown, 60, "the addresses in green and the button enabled")

    def second_program(self, s, extra_env):
        """The program on an X server of its own in the same namespaces, against the same
        responder."""
        workdir = Path(s.workdir, "second")
        workdir.mkdir()
        xvfb, display = start_xvfb(workdir)
        self.addCleanup(stop, xvfb)
        _, window = self.show_program(workdir, display, extra_env)
        return SimpleNamespace(workdir=workdir, display=display, window=window)

    def test_with_only_opengl_2_the_window_is_drawn_as_with_3_3(self):
        s = self.launch("answer")
        legacy = self.second_program(s, ONLY_LEGACY_GL)
        env = dict(x_env(legacy.display), LIBGL_ALWAYS_SOFTWARE="1", **ONLY_LEGACY_GL)
        probe = subprocess.run([sys.executable, "-c", CORE_CONTEXT_PROBE], env=env,
                               capture_output=True, timeout=60)
        self.assertEqual(probe.returncode, 1, "the override leaves no 3.3 core context")

        core_shot = self.result_shown(s.display, s.window)
        legacy_shot = self.result_shown(legacy.display, legacy.window)
        core_shot.save(Path(s.workdir, "core.ppm"))
        legacy_shot.save(Path(legacy.workdir, "legacy.ppm"))
        self.assertEqual((legacy_shot.width, legacy_shot.height),
                         (core_shot.width, core_shot.height), "the windows differ in size")
        # Pixel for pixel, but for the times the two runs show.
        bands = row_bands(differing_rows(legacy_shot, core_shot), join=LINE_GAP)
        self.assertLessEqual(len(bands), TIME_LINES, f"rows that differ: {bands}")
        for first, last in bands:
            self.assertLess(last + 1 - first, LINE_HEIGHT, f"rows that differ: {bands}")

    def test_without_glx_the_program_says_why_and_fails(self):
        # A notification service shows the notice; a bus that hangs costs it, not the exit.
        for bus, notices in ((NotificationBus, 1), (SilentBus, 0)):
            with self.subTest(bus=bus.__name__):
                try:
                    self.check_start_without_glx(bus, notices)
                finally:
                    self.doCleanups()

    def check_start_without_glx(self, bus_kind, notices):
        workdir = new_workdir()
        self.addCleanup(shutil.rmtree, workdir, True)
        enter_private_namespaces(workdir)
        self.addCleanup(leave_private_namespaces)
        xvfb, display = start_xvfb(workdir, extra_args=["-extension", "GLX"])
        self.addCleanup(stop, xvfb)
        bus = bus_kind(self, workdir, display)
        program = start_program(workdir, display, {"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.addCleanup(stop, program)
        wait_until(lambda: program.poll() is not None, 60, "the program to exit")

        self.assertEqual(program.returncode, 1)
        stderr = Path(workdir, "program.err").read_text()
        self.assertIn("cannot open a window with OpenGL: GLX", stderr)
        # Handed to the service before the process ended, not lost with it.
        shown = bus.notices() if notices else []
        self.assertEqual([summary for summary, _ in shown], [NO_GL_SUMMARY] * notices)
        for _, body in shown:  # as the service's markup has it
            self.assertIn("The display offers no OpenGL", body)
            self.assertIn("(GLX: ", body)  # GLFW's words for what failed
            self.assertIn("libgl1-mesa-dri", body)


def main():
    missing = missing_prerequisite() or next(
        (f"{tool} is not installed" for tool in ("dbus-daemon", "dbus-monitor", "dbus-send",
                                                 "dunst") if shutil.which(tool) is None), None)
    return run_suite("e2e_gl", missing, needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
