#!/usr/bin/python3
"""The operator of the answering resolver, the desktop notice when it changes and Ctrl+C,
through the real program under Xvfb against the local DNS responder, with a real
notification daemon (dunst) on a private session bus and the real clipboard (xclip).

Run with Debian's /usr/bin/python3. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

import Xlib.display
from Xlib import X

from harness import (OVERLAY_BACKGROUND, NotificationBus, ProgramCase, address_area, binary_path,
                     bounding_box, centre, clipboard, copied, copy_from, missing_prerequisite,
                     new_workdir, park_pointer, pointer_to, read_log, refresh_button, run_suite,
                     selected_rows, separator_bands, settled_screenshot, tooltip_box, wait_until,
                     x_env)

FOREGROUND = (0xC9, 0xD1, 0xD9)
ACCENT_GREEN = (0x3F, 0xD9, 0x9A)
# Seconds in which a notice that was going to come has come: the lookups behind it are
# answered at once, and the bus delivers in milliseconds.
NOTICE_GRACE = 3.0


def txt_answered(log, qname):
    """Whether the responder has answered a TXT question for qname."""
    return any(q["qtype"] == "TXT" and q["qname"] == qname and q["answered"]
               for q in read_log(log))


def origin_name(address):
    return ".".join(reversed(address.split("."))) + ".origin.asn.cymru.com."


class SilentBus:
    """A session bus that hangs: a Unix socket that takes connections and never writes."""

    def __init__(self, case, workdir, display):
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        path = Path(workdir, "silent-bus")
        self.listener.bind(str(path))
        self.listener.listen(16)
        self.address = f"unix:path={path}"
        self.connections = []
        threading.Thread(target=self._take, daemon=True).start()
        case.addCleanup(self._close)

    def _take(self):
        while True:
            try:
                self.connections.append(self.listener.accept()[0])
            except OSError:  # closed
                return

    def _close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        for connection in self.connections:
            connection.close()


class OperatorTest(ProgramCase):
    def launch_with(self, answers, preferences=None, bus=None):
        """The program against a responder whose forward answers come from a file that
        set_answers rewrites; with bus (NotificationBus or SilentBus), on a private bus."""
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        self.answers_file = Path(folder, "answers.json")
        self.answers_file.write_text(json.dumps(answers))
        self.addCleanup(self.restore_env, os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None))

        def start_bus(display):
            if bus:
                self.bus = bus(self, folder, display)
                os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address  # the program's

        return self.launch("answer", responder_args=["--answers-file", str(self.answers_file)],
                           before_start=start_bus, preferences=preferences)

    @staticmethod
    def restore_env(saved):
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if saved is not None:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved

    def set_answers(self, addresses):
        self.answers_file.write_text(json.dumps({"A": addresses, "AAAA": []}))

    def shown_result(self, s):
        """A settled screenshot with the refresh button enabled: the cycle has ended."""
        return wait_until(lambda: (lambda shot: shot if refresh_button(shot) else None)(
            settled_screenshot(s.display, s.window)), 30, "the refresh button enabled")

    def refresh_and_wait_for_operator(self, s, address, asn):
        queries_before = len(read_log(s.log))
        pointer_to(s.display, s.window, *centre(refresh_button(self.shown_result(s))),
                   click=True)
        park_pointer(s.display)
        wait_until(lambda: len(read_log(s.log)) > queries_before, 30, "the refresh's queries")
        self.wait_for_operator(s, address, asn)

    def wait_for_operator(self, s, address, asn):
        wait_until(lambda: txt_answered(s.log, origin_name(address)), 30,
                   f"the origin of {address} asked")
        wait_until(lambda: any(q["qtype"] == "TXT" and q["qname"] == f"as{asn}.asn.cymru.com."
                               for q in read_log(s.log)), 30, f"AS{asn} asked")

    def history_of(self, s, rows):
        """Once the history list shows `rows` rows, told by the lines between them: its box in
        the window and those lines' bands. The list takes a cycle's new row after the job that
        enables the button again, on a loaded machine some frames later. (Rows are not found by
        their text: a line of small text may have no pixel of the exact foreground colour.)"""
        def shown():
            shot = self.shown_result(s)
            box = (0, shot.height - 170, shot.width, shot.height)
            lines = separator_bands(shot, box)
            return (box, lines) if len(lines) == rows - 1 else None
        return wait_until(shown, 30, f"{rows} rows in the history")

    def wait_for_selection(self, s, box, done, what):
        """Until the selection's rows in `box` pass `done`."""
        wait_until(lambda: done(selected_rows(settled_screenshot(s.display, s.window), box)),
                   30, what)

    def unfocus(self, s):
        """Gives the keyboard focus to no window, wherever the pointer is."""
        conn = Xlib.display.Display(s.display)
        conn.set_input_focus(X.NONE, X.RevertToNone, X.CurrentTime)
        conn.sync()
        conn.close()

    def test_hovering_the_address_shows_its_operator_and_ctrl_c_copies(self):
        s = self.launch_with({"A": ["192.0.2.1"], "AAAA": []})
        self.wait_for_operator(s, "192.0.2.1", 64500)
        shot = self.shown_result(s)
        address = bounding_box(shot.find(ACCENT_GREEN, address_area(shot)))
        pointer = (address[0] + 10, (address[1] + address[3]) // 2)
        pointer_to(s.display, s.window, *pointer)
        shot = wait_until(lambda: (lambda sh: sh if tooltip_box(sh) else None)(
            settled_screenshot(s.display, s.window)), 30, "the tooltip")
        shot.save(Path(s.workdir, "tooltip.ppm"))
        tip = tooltip_box(shot)
        self.assertGreater(tip[1], pointer[1], "below the pointer, clear of it")
        self.assertLessEqual(tip[2], shot.width)
        self.assertGreater(tip[2] - tip[0], 200, "one line of address and operator")
        self.assertTrue(shot.find(FOREGROUND, tip), "text in the foreground colour")
        park_pointer(s.display)
        wait_until(lambda: not tooltip_box(settled_screenshot(s.display, s.window)), 30,
                   "the tooltip to close once the pointer left")

        copy_from(s)
        report = wait_until(lambda: clipboard(s), 30, "the report on the clipboard")
        self.assertIn("as whoami.akamai.net sees it: 192.0.2.1\n", report)
        self.assertIn("  192.0.2.1  AS64500 DOC-NET-5, US\n", report)
        self.assertRegex(report, r"\nChange history:\n  \d\d:\d\d:\d\d   192\.0\.2\.1\n")

        self.unfocus(s)  # a notice is due, and no notification service runs
        self.set_answers(["198.51.100.7"])
        self.refresh_and_wait_for_operator(s, "198.51.100.7", 64501)
        history, lines = self.history_of(s, 2)
        newest = (history[0] + 20, lines[0][0] - 10)  # above the line below it
        pointer_to(s.display, s.window, *newest, click=True)
        self.wait_for_selection(s, history, lambda bands: any(
            first <= newest[1] <= last for first, last in bands), "the newest row selected")
        row = copied(s, "the selected row on the clipboard")
        self.assertRegex(row, r"^\d\d:\d\d:\d\d   198\.51\.100\.7  \(changed\)$")

        # Another change arrives on top: the selection stays with its entry; Escape ends it.
        self.set_answers(["192.0.2.2"])
        self.refresh_and_wait_for_operator(s, "192.0.2.2", 64500)
        self.shown_result(s)
        self.assertEqual(copied(s, "the selected row on the clipboard"), row)
        subprocess.run(["xdotool", "key", "Escape"], env=x_env(s.display), check=True,
                       timeout=30)
        self.wait_for_selection(s, history, lambda bands: not bands, "the selection ended")
        self.history_of(s, 3)
        report = copied(s, "the report on the clipboard")
        self.assertRegex(report, r"\nChange history:\n  \d\d:\d\d:\d\d   192\.0\.2\.2  \(changed\)\n"
                                 r"  " + re.escape(row) + r"\n  \d\d:\d\d:\d\d   192\.0\.2\.1\n$")
        self.assertEqual(Path(s.workdir, "program.err").read_text(), "",
                         "nothing logged, not even for the missing notification service")

    def assert_tooltip_of_many_fits_beside_the_pointer(self, count):
        """On an 800 x 600 screen, the tooltip over the first of `count` addresses ends inside
        the window with its last line whole, and sits beside the pointer, not over it."""
        s = self.launch("answer", responder_args=["--addresses", str(count)], screen=(800, 600))
        shot = self.shown_result(s)
        address = bounding_box(shot.find(ACCENT_GREEN, address_area(shot)))
        pointer = (address[0] + 10, address[1] + 10)
        pointer_to(s.display, s.window, *pointer)
        shot = wait_until(lambda: (lambda sh: sh if tooltip_box(sh) else None)(
            settled_screenshot(s.display, s.window)), 30, "the tooltip")
        shot.save(Path(s.workdir, "tooltip.ppm"))
        tip = tooltip_box(shot)
        self.assertTrue(tip[0] > pointer[0] or tip[2] <= pointer[0], f"beside the pointer: {tip}")
        # Its rounded corners show: the window's edge cuts no side of the box.
        for corner in [(tip[0], tip[1]), (tip[0], tip[3] - 1), (tip[2] - 1, tip[3] - 1)]:
            self.assertNotEqual(shot.pixel(*corner), OVERLAY_BACKGROUND, f"corner {corner}")
        text = bounding_box(shot.find(FOREGROUND, tip))
        self.assertLess(text[3], tip[3] - 4, "the last line whole, inside the box")

    def test_the_tooltip_of_forty_addresses_fits_a_small_screen(self):
        self.assert_tooltip_of_many_fits_beside_the_pointer(40)

    def test_the_tooltip_of_two_thousand_addresses_fits_a_small_screen(self):
        self.assert_tooltip_of_many_fits_beside_the_pointer(2040)

    def test_one_notice_when_the_answering_network_changes(self):
        s = self.launch_with({"A": ["192.0.2.1"], "AAAA": []}, bus=NotificationBus)
        self.unfocus(s)
        self.wait_for_operator(s, "192.0.2.1", 64500)
        self.set_answers(["192.0.2.2"])  # another address of the same network
        self.refresh_and_wait_for_operator(s, "192.0.2.2", 64500)
        self.unfocus(s)
        self.set_answers(["198.51.100.7"])
        self.refresh_and_wait_for_operator(s, "198.51.100.7", 64501)
        wait_until(self.bus.notices, 30, "the notice")
        time.sleep(NOTICE_GRACE)  # an observation window: no second notice may come
        self.assertEqual(self.bus.notices(), [(
            "The network answering DNS changed",
            "Now: AS64501 DOC-NET-6, US at 198.51.100.7\nBefore: AS64500 DOC-NET-5, US")])
        call = self.bus.log.read_text()
        self.assertIn('string "corvane-dnslens"', call, "in the program's name")
        self.assertIn('string "image-data"', call, "with the program's icon")

    def test_a_bus_that_never_answers_holds_up_no_lookup(self):
        s = self.launch_with({"A": ["192.0.2.1"], "AAAA": []}, bus=SilentBus)
        self.unfocus(s)
        self.wait_for_operator(s, "192.0.2.1", 64500)
        self.set_answers(["198.51.100.7"])  # a notice is due, to a bus that takes it and hangs
        self.refresh_and_wait_for_operator(s, "198.51.100.7", 64501)
        wait_until(lambda: self.bus.connections, 30, "the program on the bus")
        self.set_answers(["192.0.2.2"])
        self.refresh_and_wait_for_operator(s, "192.0.2.2", 64500)
        self.shown_result(s)
        self.assertEqual(Path(s.workdir, "program.err").read_text(), "", "nothing logged")

    def test_no_notice_when_the_preference_turns_it_off(self):
        s = self.launch_with({"A": ["192.0.2.1"], "AAAA": []}, bus=NotificationBus,
                             preferences='{"interval_seconds":300,"notify_on_change":false}\n')
        self.unfocus(s)
        self.wait_for_operator(s, "192.0.2.1", 64500)
        self.set_answers(["198.51.100.7"])
        self.refresh_and_wait_for_operator(s, "198.51.100.7", 64501)
        time.sleep(NOTICE_GRACE)  # an observation window: no notice may come
        self.assertEqual(self.bus.notices(), [])


def main():
    missing = missing_prerequisite()
    for tool in ("dbus-daemon", "dbus-monitor", "dbus-send", "dunst", "xclip"):
        if not missing and shutil.which(tool) is None:
            missing = f"{tool} is not installed"
    return run_suite("e2e_operator", missing, needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
