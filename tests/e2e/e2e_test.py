#!/usr/bin/python3
"""The real program under Xvfb, in private network and mount namespaces, against a local
DNS responder: the queries it sends, what its window shows, and how it ends.

Run with Debian's /usr/bin/python3. DNSLENS_BINARY names the program (default: build/
corvane-dnslens in the repository). DNSLENS_E2E_KEEP=1 keeps each test's folder (logs,
screenshots) and prints where it is. Exits 77 when the machine cannot run the suite, unless
CI=true, where that is a failure.
"""

import json
import shutil
import sys
import threading
import time
from pathlib import Path

import Xlib.display
import Xlib.error
from Xlib import X

from harness import (ACCENT_GREEN, DISABLED_BUTTON, ERROR_RED, HEADER_ROWS, HOVER,
                     INPUT_BACKGROUND, SCREEN_SIZE, ProgramCase, Screenshot, address_area,
                     binary_path, bounding_box, centre, chooser_box, group_lookups,
                     missing_prerequisite, new_workdir, park_pointer, pointer_to, read_log,
                     refresh_button, request_close, resize_window, run_suite, scroll_down,
                     settled_screenshot, split_probes, wait_until, window_size)
from responder import FORWARD_ANSWERS, ORIGIN_AS, PROBE_NAME, reverse_query_name

BACKGROUND = (0x0D, 0x11, 0x17)
BLACK = (0, 0, 0)
# Around the column, in pixels at scale 1.
COLUMN_INSET = 4
# Seconds of frames grabbed after the first result shows: the window widens for it.
GRAB_AFTER_RESULT = 1.0
# Seconds of patches grabbed after the second growth.
GRAB_AFTER_GROWTH = 1.0
# The answers the window grows for: the first result, then one with more and longer
# addresses.
FIRST_ANSWERS = {"A": ["192.0.2.1", "198.51.100.7"], "AAAA": ["2001:db8::1"]}
WIDER_ANSWERS = {"A": ["192.0.2.1", "192.0.2.2", "198.51.100.7", "198.51.100.8", "203.0.113.5"],
                 "AAAA": ["2001:db8::1", "2001:db8:ffff:ffff:ffff:ffff:ffff:fffe"]}
# Late enough for the window to show frames before the first result.
SLOW_ANSWER_DELAY = 1.0

# Every answer waits this long, so that overlapping reverse lookups would show in the log.
ANSWER_DELAY = 0.2
IDLE_WATCH = 3.0
FIRST_PREFERENCES = '{"interval_seconds":300}\n'
# Seconds after the first query by which a closed window must have ended the process: well
# inside the probe's 12-second deadline, which a close that waited for the probe would reach.
EXIT_BEFORE = 9.0
# The first lookup hangs (the stub waits 30 s), the responder answers again after RECOVERY
# seconds and the user asks for a refresh at CLICK_AT, both counted from the first query: past
# the probe's 12-second deadline, long before the hung lookup ends.
RECOVERY = 13.0
CLICK_AT = 14.0
# The refresh must reach the wire within this many seconds of the click.
QUERY_WITHIN = 1.0
# The em dash shown before the first result is one glyph; the three addresses are ~40.
MIN_ADDRESS_WIDTH = 200

EXPECTED_REVERSE = [reverse_query_name(a)
                    for a in sorted(set(FORWARD_ANSWERS["A"] + FORWARD_ANSWERS["AAAA"]))]


def describe(lookups):
    return "\n".join(f"  {l.kind}: " + ", ".join(
        f"{q['qtype']}@{q['t']:.3f}->{q['answered']}" for q in l.queries) for l in lookups)


def operators_looked_up(log):
    """Whether the operators of the answered addresses have been looked up: the name of each
    address's AS asked and answered."""
    addresses = set(FORWARD_ANSWERS["A"] + FORWARD_ANSWERS["AAAA"])
    wanted = {f"as{asn}.asn.cymru.com." for a in addresses for asn in ORIGIN_AS[a].split()}
    return wanted <= {q["qname"] for q in read_log(log) if q["qtype"] == "TXT" and q["answered"]}


def checks_asked(log):
    """Whether the path checks after a probe have had their last questions answered: the subnet
    name and the DNSSEC test names, asked together through the system's resolver (the public
    addresses are unreachable here)."""
    last = {"whoami.ds.akahelp.net.", "dnssec-failed.org.", "fail01.dnssec.works.",
            "dnssec.works.", "dnssec-check.invalid."}
    return last <= {q["qname"] for q in read_log(log) if q["answered"]}


def written_files(workdir):
    """Files under the program's home, configuration and cache folders."""
    return sorted(p for name in ("home", "config", "cache")
                  for p in Path(workdir, name).rglob("*") if p.is_file())


def tcp_address_queries(log):
    """The A questions asked over TCP: one per probe when the UDP answer comes truncated."""
    return [q for q in read_log(log) if q["qtype"] == "A" and q["proto"] == "tcp"]


class ProgramTest(ProgramCase):
    def probes(self, s):
        return split_probes(group_lookups(read_log(s.log), PROBE_NAME))

    def wait_for_probes(self, s, count):
        def done():
            probes = self.probes(s)
            return (len(probes) >= count and len(probes[count - 1]) > len(EXPECTED_REVERSE)
                    and all(l.finished() for l in probes[count - 1]))
        wait_until(done, 30, f"probe {count} to finish")

    def refresh_and_check_both_probes(self, s):
        """Clicks "Refresh now" once the first probe has shown its result, then checks both
        probes' queries in the responder's log."""
        shot = settled_screenshot(s.display, s.window)
        shot.save(Path(s.workdir, "after-first-probe.ppm"))
        pointer_to(s.display, s.window, *centre(refresh_button(shot)), click=True)
        wait_until(lambda: len(self.probes(s)) >= 2, 30, "the click to start a probe")
        park_pointer(s.display)
        self.wait_for_probes(s, 2)
        # The result job re-enables the button after the probe; by then every query is logged.
        wait_until(lambda: refresh_button(self.shot(s)), 30, "the refresh button enabled again")
        probes = self.probes(s)
        self.assertEqual(len(probes), 2, describe(sum(probes, [])))
        for probe in probes:
            self.assert_probe(probe)

    def assert_probe(self, probe):
        """One A+AAAA lookup, then one reverse lookup per distinct address in byte-wise
        order, each starting only after the one before it was answered."""
        shown = describe(probe)
        self.assertEqual(probe[0].kind, "address", shown)
        self.assertEqual(probe[0].asked(), {(PROBE_NAME + ".", "A"), (PROBE_NAME + ".", "AAAA")},
                         shown)
        self.assertEqual([l.kind for l in probe[1:]], EXPECTED_REVERSE, shown)
        for before, after in zip(probe, probe[1:]):
            self.assertIsNotNone(before.finished(), shown)
            self.assertGreaterEqual(after.started(), before.finished(),
                                    f"{after.kind} was asked before {before.kind} was answered\n"
                                    + shown)

    def address_width(self, shot, colour):
        box = bounding_box(shot.find(colour, address_area(shot)))
        return box[2] - box[0] if box else 0

    def test_probes_once_at_start_stays_idle_and_probes_again_on_refresh(self):
        s = self.launch("answer", ANSWER_DELAY)
        # The first run stores the default interval while the window is built.
        self.assertEqual(s.preferences.read_text(), FIRST_PREFERENCES)

        self.wait_for_probes(s, 1)
        self.wait_for_screen(
            s, lambda sh: self.address_width(sh, ACCENT_GREEN) >= MIN_ADDRESS_WIDTH
            and refresh_button(sh), 30, "the addresses in green and the button enabled")
        wait_until(lambda: operators_looked_up(s.log) and checks_asked(s.log), 30,
                   "the operator lookups and the checks after it")
        quiet_since = len(read_log(s.log))
        time.sleep(IDLE_WATCH)  # an observation window: nothing may be asked meanwhile
        self.assertEqual(len(read_log(s.log)), quiet_since,
                         "queries while idle:\n" + describe(group_lookups(read_log(s.log),
                                                                          PROBE_NAME)))

        self.refresh_and_check_both_probes(s)
        self.assertGreaterEqual(self.address_width(self.shot(s, "after-refresh"), ACCENT_GREEN),
                                MIN_ADDRESS_WIDTH)
        self.assertEqual(written_files(s.workdir), [s.preferences],
                         "the preference file is the only file the program writes")

    def test_unanswered_probe_ends_in_red_while_the_window_stays_live(self):
        s = self.launch("silent")
        wait_until(lambda: read_log(s.log), 30, "the program's first query")
        shot = self.wait_for_screen(s, lambda sh: refresh_button(sh, DISABLED_BUTTON), 10,
                                    "the refresh button to be disabled during the probe")
        shot.save(Path(s.workdir, "hanging.ppm"))
        self.point_at_chooser_until_it_shows_hover(s)
        park_pointer(s.display)

        shot = self.wait_for_screen(s, lambda sh: sh.find(ERROR_RED), 40,
                                    "the failed lookup in red")
        shot.save(Path(s.workdir, "failed.ppm"))
        self.assertEqual(len(shot.find(ERROR_RED, address_area(shot))),
                         len(shot.find(ERROR_RED)), "red outside the address area")
        self.assertIsNotNone(refresh_button(shot), "the refresh button is not enabled again")
        lookups = group_lookups(read_log(s.log), PROBE_NAME)
        self.assertEqual([l.kind for l in lookups], ["address"], describe(lookups))

    def point_at_chooser_until_it_shows_hover(self, s):
        """Aims at the chooser of each new screenshot until it shows its hover fill. The window
        grows as the first probe's texts arrive, and until it draws again it still shows the
        frame of its old size, with the chooser where it was: an aim taken from that frame
        misses."""
        aim = {}

        def hovered():
            shot = self.shot(s)
            if aim and len(shot.find(HOVER, aim["box"])) * 2 >= aim["fill"]:
                return True
            chooser = chooser_box(shot)
            if chooser:
                aim.update(box=chooser, fill=len(shot.find(INPUT_BACKGROUND, chooser)))
                pointer_to(s.display, s.window, *centre(chooser))
            return False
        wait_until(hovered, 10, "the chooser to show its hover fill while the lookup hangs")

    def test_a_refresh_after_a_timed_out_lookup_asks_at_once(self):
        s = self.launch("answer", responder_args=["--silent-for", str(RECOVERY)])
        first = wait_until(lambda: read_log(s.log), 30, "the program's first query")[0]
        self.wait_for_screen(s, lambda sh: sh.find(ERROR_RED, address_area(sh))
                             and refresh_button(sh), 30, "the timed-out lookup in red")
        time.sleep(max(0.0, first["t"] + CLICK_AT - time.monotonic()))
        asked_before = len(read_log(s.log))
        clicked = time.monotonic()
        self.click_refresh(s, settled_screenshot(s.display, s.window))
        query = wait_until(lambda: read_log(s.log)[asked_before:], 10, "a query after the click")[0]
        self.assertLess(query["t"] - clicked, QUERY_WITHIN, "the refresh reached the wire late")
        shot = self.wait_for_screen(
            s, lambda sh: self.address_width(sh, ACCENT_GREEN) >= MIN_ADDRESS_WIDTH, 10,
            "the answer in green")
        shot.save(Path(s.workdir, "recovered.ppm"))

    def test_closing_during_a_hanging_probe_exits_at_once_after_saving(self):
        s = self.launch("silent")
        first = wait_until(lambda: read_log(s.log), 30, "the program's first query")[0]
        # Removed now, the file can only come back through the save made on the way out.
        s.preferences.unlink()
        request_close(s.display, s.window)
        wait_until(lambda: s.program.poll() is not None,
                   first["t"] + EXIT_BEFORE - time.monotonic(),
                   "the program to exit while its lookup still hangs")
        self.assertEqual(s.program.returncode, 0)
        self.assertTrue(s.preferences.is_file(), "no preference file saved on the way out")
        self.assertEqual(s.preferences.read_text(), FIRST_PREFERENCES)

    def wait_for_enabled_button(self, s, what):
        """A settled screenshot in which the refresh button shows enabled."""
        def enabled():
            shot = settled_screenshot(s.display, s.window)
            return shot if refresh_button(shot) else None
        return wait_until(enabled, 60, what)

    def wait_for_probe_end(self, s, probes):
        """Waits until probe number `probes` has asked for the addresses (over TCP, after the
        truncated UDP answer; the button was disabled before that) and has ended; returns a
        settled screenshot."""
        wait_until(lambda: len(tcp_address_queries(s.log)) >= probes, 30,
                   f"probe {probes} to ask over TCP")
        return self.wait_for_enabled_button(s, f"probe {probes} to end")

    def assert_on_screen(self, s):
        self.assertIsNone(s.program.poll(), "the program has ended")
        width, height = window_size(s.display, s.window)
        self.assertLessEqual(width, SCREEN_SIZE[0])
        self.assertLessEqual(height, SCREEN_SIZE[1])

    def click_refresh(self, s, shot):
        pointer_to(s.display, s.window, *centre(refresh_button(shot)), click=True)
        park_pointer(s.display)

    def test_fifteen_hundred_addresses_keep_the_window_on_the_screen_and_working(self):
        s = self.launch("answer", responder_args=["--addresses", "1500"])
        shot = self.wait_for_probe_end(s, 1)
        shot.save(Path(s.workdir, "addresses.ppm"))
        self.assertTrue(any(q.get("truncated") for q in read_log(s.log)),
                        "the UDP answer was not truncated")
        self.assertGreater(self.address_width(shot, ACCENT_GREEN), SCREEN_SIZE[0] // 2,
                           "the addresses are not shown")
        self.assert_on_screen(s)
        self.click_refresh(s, shot)
        self.wait_for_probe_end(s, 2)

        # A client may resize the window to X's largest size; it is brought back.
        resize_window(s.display, s.window, 32767, 32767)
        wait_until(lambda: window_size(s.display, s.window)[0] <= SCREEN_SIZE[0], 30,
                   "the window to shrink back onto the screen")
        shot = self.wait_for_enabled_button(s, "the window to draw again after the resize")
        shot.save(Path(s.workdir, "after-resize.ppm"))
        self.assert_on_screen(s)
        self.click_refresh(s, shot)
        self.wait_for_probe_end(s, 3)

    def test_long_reverse_names_scroll_inside_their_card(self):
        s = self.launch("answer", responder_args=["--addresses", "80", "--long-names"])
        shot = self.wait_for_probe_end(s, 1)
        shot.save(Path(s.workdir, "names.ppm"))
        self.assert_on_screen(s)
        reverse = {q["qname"] for q in read_log(s.log) if q["qtype"] == "PTR"}
        self.assertEqual(len(reverse), 80, "one reverse lookup per address")

        # The names below the addresses scroll; the control row stays where it is.
        chooser = chooser_box(shot)
        addresses = bounding_box(shot.find(ACCENT_GREEN, address_area(shot)))
        names = (addresses[3] + 2, chooser[1])

        def rows(sh):
            return sh.rgb[names[0] * sh.width * 3:names[1] * sh.width * 3]
        scroll_down(s.display, s.window, shot.width // 2, addresses[3] + 40, 10)
        park_pointer(s.display)
        scrolled = settled_screenshot(s.display, s.window)
        scrolled.save(Path(s.workdir, "names-scrolled.ppm"))
        self.assertNotEqual(rows(shot), rows(scrolled), "the reverse names did not scroll")
        self.assertEqual(chooser_box(scrolled), chooser)
        self.click_refresh(s, scrolled)
        self.wait_for_probe_end(s, 2)

    def test_the_window_is_never_black_not_even_as_it_maps(self):
        s = self.launch("answer", before_start=MapWatcher)
        self.addCleanup(s.watched.close)
        width, height, pixels = s.watched.first_mapped_image(30)
        self.assertGreater(width * height, 0)
        corners = [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]
        for x, y in corners:  # the inset around the column: always the window's background
            i = (y * width + x) * 4
            blue, green, red = pixels[i:i + 3]
            self.assertEqual((red, green, blue), BACKGROUND, f"pixel {x},{y}")
        black = sum(1 for i in range(0, len(pixels), 4) if pixels[i:i + 3] == b"\0\0\0")
        self.assertLess(black, width * height // 100, "black pixels in the first image")


    def test_every_frame_fills_the_window_and_is_laid_out_for_its_size(self):
        s = self.launch("answer", SLOW_ANSWER_DELAY, before_start=MapWatcher)
        self.addCleanup(s.watched.close)
        frames = s.watched.frames_until(
            lambda shot: self.address_width(shot, ACCENT_GREEN) >= MIN_ADDRESS_WIDTH,
            GRAB_AFTER_RESULT, 30)
        final = frames[-1]
        wordmark_top = bounding_box(final.find(ACCENT_GREEN, (0, 0, final.width, HEADER_ROWS)))[1]
        widths = []  # of the grabs so far
        for i, shot in enumerate(frames):
            where = f"grab {i} of {len(frames)}, {shot.width}x{shot.height}"
            if shot.find(BLACK):
                shot.save(Path(s.workdir, f"black-{i}.ppm"))
                self.fail(f"black pixels in {where}")
            header = bounding_box(shot.find(ACCENT_GREEN, (0, 0, shot.width, HEADER_ROWS)))
            if header:
                self.assertEqual(header[1], wordmark_top, f"the wordmark moved in {where}")
            button = refresh_button(shot) or refresh_button(shot, DISABLED_BUTTON)
            if button:
                # Laid out for the window's width; or, the moment the window has grown, the
                # frame before, kept at the top-left corner, with nothing drawn right of it.
                drawn_for = button[2] + COLUMN_INSET
                self.assertIn(drawn_for, [shot.width] + widths,
                              f"the button is off the window's right edge in {where}")
                right = (drawn_for, 0, shot.width, shot.height)
                self.assertEqual(len(shot.find(BACKGROUND, right)),
                                 (shot.width - drawn_for) * shot.height,
                                 f"drawn beside the frame kept from width {drawn_for} in {where}")
            widths.append(shot.width)
        self.assertGreater(final.width, frames[0].width, "the window did not widen")

    def test_no_frame_without_content_from_the_map_through_two_growths(self):
        folder = new_workdir()
        self.addCleanup(shutil.rmtree, folder, True)
        answers = Path(folder, "answers.json")
        answers.write_text(json.dumps(FIRST_ANSWERS))
        s = self.launch("answer", SLOW_ANSWER_DELAY / 4,
                        responder_args=["--answers-file", str(answers)],
                        before_start=PatchWatcher)
        self.addCleanup(s.watched.close)
        wait_until(lambda: len(s.watched.widths()) >= 2, 30, "the window to grow for the answer")
        answers.write_text(json.dumps(WIDER_ANSWERS))
        self.click_refresh(s, self.wait_for_screen(s, refresh_button, 30, "the button enabled"))
        wait_until(lambda: len(s.watched.widths()) >= 3, 30, "the window to grow again")
        time.sleep(GRAB_AFTER_GROWTH)
        grabs = s.watched.stop()
        widths = s.watched.widths()
        self.assertEqual(widths, sorted(set(widths)), "the window did not only grow")
        # The window maps showing its first frame: not even the first grab is empty.
        empty = [(i, width) for i, (width, content) in enumerate(grabs) if not content]
        self.assertEqual(empty, [], f"grabs (index, window width) without content, of "
                         f"{len(grabs)} grabs through the widths {widths}")


class PatchWatcher:
    """Grabs a patch at the top-left corner of the first top-level window mapped, back to back
    on a thread of its own from the moment the server reports it mapped, each with the width
    the window had then and whether it shows anything but the background (or black)."""

    PATCH = (120, 30)

    def __init__(self, display):
        self.conn = Xlib.display.Display(display)
        self.conn.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.conn.sync()
        self.lock = threading.Lock()
        self.grabs = []  # (window width, content shown)
        self.width_steps = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def widths(self):
        """The window's widths in turn, as the server reported them."""
        with self.lock:
            return list(self.width_steps)

    def stop(self):
        self.stopping.set()
        self.thread.join(10)
        with self.lock:
            return list(self.grabs)

    def _watch(self):
        window = None
        empty = {bytes(reversed(BACKGROUND)), bytes(BLACK)}
        while not self.stopping.is_set():
            while self.conn.pending_events():
                event = self.conn.next_event()
                if window is None and event.type == X.MapNotify and not event.override:
                    window = event.window
                    self._note_width(window.get_geometry().width)
                elif window and event.type == X.ConfigureNotify and event.window == window:
                    self._note_width(event.width)
            if window is None:
                time.sleep(0.001)
                continue
            try:
                data = window.get_image(0, 0, *self.PATCH, X.ZPixmap, 0xFFFFFFFF).data
            except Xlib.error.XError:
                continue
            content = any(data[i:i + 3] not in empty for i in range(0, len(data), 4))
            with self.lock:
                self.grabs.append((self.width_steps[-1], content))

    def _note_width(self, width):
        with self.lock:
            if not self.width_steps or self.width_steps[-1] != width:
                self.width_steps.append(width)

    def close(self):
        self.stopping.set()
        self.thread.join(10)
        self.conn.close()


class MapWatcher:
    """Watches the screen's top-level windows from before the program starts, and reads the
    pixels of the first one mapped at the moment the server reports it mapped."""

    def __init__(self, display):
        self.conn = Xlib.display.Display(display)
        self.conn.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.conn.sync()

    def first_mapped_image(self, timeout):
        """(width, height, pixels as 4 bytes each: blue, green, red, unused)."""
        return self.grab(self.first_mapped(timeout))

    @staticmethod
    def grab(window):
        geometry = window.get_geometry()
        image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        return geometry.width, geometry.height, image.data

    def frames_until(self, done, more, timeout):
        """Images of the first window mapped, grabbed back to back from the moment it maps
        until `done(image)` and for `more` seconds after; each a Screenshot."""
        window = self.first_mapped(timeout)
        frames, deadline, finished = [], time.monotonic() + timeout, None
        while time.monotonic() < (finished + more if finished else deadline):
            try:
                frames.append(self.grab(window))
            except Xlib.error.XError:  # resized between the two requests
                continue
            if finished is None and len(frames) % 10 == 0 and done(self.screenshot(frames[-1])):
                finished = time.monotonic()
        if finished is None:
            raise AssertionError("the window never got there")
        return [self.screenshot(f) for f in frames]

    @staticmethod
    def screenshot(frame):
        width, height, bgrx = frame
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
        return Screenshot(width, height, bytes(rgb))

    def first_mapped(self, timeout):
        """The first top-level window mapped, at the moment the server reports it mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.conn.pending_events():
                time.sleep(0.001)
                continue
            event = self.conn.next_event()
            if event.type == X.MapNotify and not event.override:
                return event.window
        raise AssertionError("no window was mapped")

    def close(self):
        self.conn.close()


def main():
    return run_suite("e2e", missing_prerequisite(), needed=[binary_path()])


if __name__ == "__main__":
    sys.exit(main())
