#!/usr/bin/python3
"""The screenshot the README shows, docs/window.png, is the window as the program draws it
now: the real program under Xvfb against the local DNS responder, once its answer is shown,
has the picture's size and its pixels everywhere but in the lines that hold a time (the
query's duration, the last update and the history line), which no two runs draw alike.

With DNSLENS_UPDATE_SCREENSHOT=1 it writes the picture instead, from the same run: how the
committed one is made.

Run with Debian's /usr/bin/python3; DNSLENS_BINARY names the program. DNSLENS_E2E_KEEP=1
keeps the test's folder (logs, screenshot). Exits 77 when the machine cannot run the suite,
unless CI=true, where that is a failure.
"""

import os
import sys
from pathlib import Path

import gl_test
import png
from gl_test import LINE_GAP, LINE_HEIGHT, TIME_LINES, differing_rows
from harness import (REPO, ProgramCase, Screenshot, binary_path, chooser_box,
                     missing_prerequisite, row_bands, run_suite)

PICTURE = REPO / "docs" / "window.png"
# Times are shown in local time; one zone keeps their widths alike from one run to another.
TIME_ZONE = {"TZ": "UTC0"}


class ReadmeScreenshot(ProgramCase):
    # Imported through its module, so that its own tests stay out of this suite.
    result_shown = gl_test.OpenGlTest.result_shown

    def test_the_committed_screenshot_is_the_window_drawn_now(self):
        s = self.launch("answer", extra_env=TIME_ZONE)
        shot = self.result_shown(s.display, s.window)
        shot.save(Path(s.workdir, "window.ppm"))
        if os.environ.get("DNSLENS_UPDATE_SCREENSHOT") == "1":
            PICTURE.parent.mkdir(exist_ok=True)
            PICTURE.write_bytes(png.encode(shot.width, shot.height, shot.rgb))
            return
        committed = Screenshot(*png.decode(PICTURE.read_bytes()))
        self.assertEqual((shot.width, shot.height), (committed.width, committed.height),
                         "the window's size changed: DNSLENS_UPDATE_SCREENSHOT=1 makes the "
                         "picture again")
        bands = row_bands(differing_rows(shot, committed), join=LINE_GAP)
        self.assertLessEqual(len(bands), TIME_LINES,
                             f"rows that differ beyond the time lines: {bands}; "
                             "DNSLENS_UPDATE_SCREENSHOT=1 makes the picture again")
        # The time lines are all below the interval chooser's row: above it, every pixel.
        below_controls = chooser_box(committed)[3]
        for first, last in bands:
            self.assertLess(last + 1 - first, LINE_HEIGHT, f"rows that differ: {bands}")
            self.assertGreaterEqual(first, below_controls, f"rows that differ: {bands}")


def main():
    return run_suite("e2e_screenshot", missing_prerequisite(), needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
