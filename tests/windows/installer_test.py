#!/usr/bin/python3
"""The Windows installer under Wine, in the prefix tests/windows/run.sh made. Two steps, which
CTest runs around the Windows end-to-end suite so that it runs the installed copy:

  install    the installer's own icon and version information, and the portable zip beside
             it holding the same program and notices, both in SHA256SUMS; a silent install for
             this user only (/CurrentUser) over an older one in a folder of its own, a run of
             it (in the end-to-end tests' private namespaces) and its silent removal; one over
             an install that older installers registered under the former publisher's name;
             then a silent install for every user (/AllUsers, what an elevated installer
             does by default) over an older one, which stays for the suite in between: the
             program in its folder, one shortcut at the top of the Start menu, and the
             registration under Add/Remove Programs with what Settings shows. Over it, the
             older installer refuses when silent and asks when run by hand, every page with
             the program's name at its foot; and an install in the other scope takes the
             place of the first, silently, in either direction;
  uninstall  the silent uninstall of that one removes the program, the shortcut, the
             registration and the publisher's folder; the user's preference file stays, and
             nothing else.

Usage: installer_test.py install|uninstall [unittest options]. DNSLENS_WINDOWS_INSTALLER
names the installer, DNSLENS_WINDOWS_OLDER_INSTALLER an older version's one,
DNSLENS_WINDOWS_DIALOGS the program that reads and presses the installer's pages, and
WINEPREFIX the prefix (defaults: build/windows/ in the repository). Exits 77 when Wine is
missing, unless CI=true, where that is a failure.
"""

import contextlib
import hashlib
import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path, PureWindowsPath

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "tests" / "support"))
from harness import (PREFERENCE_FILE, enter_private_namespaces, find_window,  # noqa: E402
                     home_changes, home_snapshot, leave_private_namespaces, missing_prerequisite,
                     new_workdir, request_close, roaming_folder, run_suite, start_program,
                     start_responder, start_xvfb, stop, wait_until, wine_environment)
from project import project_version  # noqa: E402

WINDOWS_BUILD = REPO / "build" / "windows"
VERSION = project_version()
OLDER_VERSION = "0.9.0"
PUBLISHER = "Corvane"
NAME = "Corvane DNS Lens"
APP_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.corvane.dnslens"
# Where installers before the publisher was named Corvane kept the install folder.
LEGACY_PUBLISHER_KEY = "Software\\corvane-dnslens developers"
LEGACY_KEY = f"{LEGACY_PUBLISHER_KEY}\\com.corvane.dnslens"
PUBLISHER_KEYS = (f"Software\\{PUBLISHER}", LEGACY_PUBLISHER_KEY)
PROGRAM = "corvane-dnslens.exe"
# The console program for scripts, beside the window program.
REPORT_PROGRAM = "corvane-dnslens-report.exe"
INSTALLED = {PROGRAM, REPORT_PROGRAM, "NOTICES.txt", "Uninstall.exe"}
MACHINE_FOLDER = "C:\\Program Files\\Corvane\\DNS Lens"
MACHINE_START_MENU = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
# The installer's buttons and the text at its foot, and a message box's No.
NEXT, CANCEL, FOOT, NO = 1, 2, 1028, 7
# A folder the user chose (/D=, which takes no quotes, so no spaces either).
CHOSEN_FOLDER = "C:\\Tools\\DNSLens"
# A first start of Wine in a prefix that another suite left takes a while on a busy machine.
TIMEOUT = 300
WINDOW_TIMEOUT = 120


def installer():
    return Path(os.environ.get("DNSLENS_WINDOWS_INSTALLER")
                or WINDOWS_BUILD / f"corvane-dnslens-{VERSION}-win64.exe").resolve()


def older_installer():
    return Path(os.environ.get("DNSLENS_WINDOWS_OLDER_INSTALLER")
                or WINDOWS_BUILD / "older" / f"corvane-dnslens-{OLDER_VERSION}-win64.exe").resolve()


def dialogs():
    return Path(os.environ.get("DNSLENS_WINDOWS_DIALOGS")
                or WINDOWS_BUILD / "tests" / "windows" / "dnslens_dialogs.exe").resolve()


def prefix():
    return Path(os.environ.get("WINEPREFIX") or WINDOWS_BUILD / "wineprefix").resolve()


def unix(windows_path):
    """Where a C: path of the prefix is."""
    parts = PureWindowsPath(windows_path).parts
    assert parts[0].upper() == "C:\\", windows_path
    return Path(prefix(), "drive_c", *parts[1:])


def user_folder():
    """The Wine user's profile folder (C:\\users\\<name>)."""
    profile = roaming_folder(prefix()).parents[1]
    return f"C:\\users\\{profile.name}"


def user_program_folder():
    return f"{user_folder()}\\AppData\\Local\\Programs\\Corvane\\DNS Lens"


def user_start_menu():
    return f"{user_folder()}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"


def wine(*argv, check=True):
    """Runs a Windows program without a display and waits for every process it started (the
    uninstaller runs on from a copy of itself), so the prefix's server is gone afterwards."""
    env = dict(os.environ, **wine_environment(prefix()), DISPLAY="")
    done = subprocess.run(["wine", *argv], env=env, capture_output=True, text=True,
                          timeout=TIMEOUT)
    subprocess.run(["wineserver", "-w"], env=env, timeout=TIMEOUT, check=True)
    if check and done.returncode != 0:
        raise AssertionError(f"wine {' '.join(map(str, argv))} exited {done.returncode}:\n"
                             f"{done.stdout}\n{done.stderr}")
    return done


def registry_values(root, key):
    """The values of a registry key in the 64-bit view, by name, or None when it is absent."""
    done = wine("reg", "query", f"{root}\\{key}", "/reg:64", check=False)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


@contextlib.contextmanager
def desktop(test):
    """A display in the end-to-end tests' private namespaces, beside their local DNS responder;
    yields the working folder, the display and the Wine environment."""
    workdir = new_workdir()
    test.addCleanup(shutil.rmtree, workdir, True)
    env = wine_environment(prefix())
    enter_private_namespaces(workdir)
    try:
        responder, _ = start_responder(workdir, "answer")
        xvfb, display = start_xvfb(workdir)
        try:
            yield workdir, display, env
        finally:
            for process in (xvfb, responder):
                stop(process)
            # Its server started in these namespaces.
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, **env), timeout=60)
    finally:
        leave_private_namespaces()


def run_and_close(test, program):
    """Starts an installed program as its user would, in the end-to-end tests' private
    namespaces against their local DNS responder, and closes its window once it shows."""
    with desktop(test) as (workdir, display, env):
        running = start_program(workdir, display, env, ["wine", str(unix(program))])
        try:
            request_close(display, find_window(display, WINDOW_TIMEOUT))
            wait_until(lambda: running.poll() is not None, 30, "the program to exit")
            test.assertEqual(running.returncode, 0, Path(workdir, "program.err").read_text())
        finally:
            stop(running)


ESCAPED = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}


class Screen:
    """The windows a person sees on a display, read and pressed through the dialogs program:
    each window's title and its visible controls as (handle, id, class, text)."""

    def __init__(self, workdir, display, env):
        self.output = Path(workdir, "dialogs.out")
        self.env = dict(os.environ, **env, DISPLAY=display)

    def _dialogs(self, *argv):
        # Into a file: Wine's own processes, which a run may start, would hold a pipe open.
        with open(self.output, "w") as out:
            subprocess.run(["wine", str(dialogs()), *argv], env=self.env, stdout=out,
                           stderr=subprocess.DEVNULL, timeout=TIMEOUT, check=True)
        return self.output.read_text()

    def windows(self):
        windows = []
        for line in self._dialogs("list").splitlines():
            kind, handle, *rest = [re.sub(r"\\(.)", lambda m: ESCAPED[m[1]], field)
                                   for field in line.split("\t")]
            if kind == "window":
                windows.append((rest[0], []))
            else:
                control_id, kind, text = rest
                windows[-1][1].append((handle, int(control_id), kind, text))
        return windows

    def wait_for(self, title, predicate, what):
        """The controls of the first window titled `title` (the installer's pages may add a
        space) for which predicate holds, once two readings in a row agree (a page being
        changed is read whole)."""
        readings = [None]

        def settled():
            reading = next((controls for name, controls in self.windows()
                            if name.rstrip() == title and predicate(controls)), None)
            readings.append(reading)
            return reading if reading is not None and reading == readings[-2] else None
        return wait_until(settled, WINDOW_TIMEOUT, what, interval=0.2)

    def press(self, controls, control_id):
        self._dialogs("press", next(h for h, i, kind, _ in controls
                                    if i == control_id and kind == "Button"))


def text_of(controls, control_id):
    return next((text for _, i, _, text in controls if i == control_id), None)


def set_registry_value(root, key, name, data):
    """Writes a string value (name None: the key's default one) in the 64-bit view."""
    wine("reg", "add", f"{root}\\{key}", *(["/ve"] if name is None else ["/v", name]),
         "/d", data, "/f", "/reg:64")


def delete_registry_value(root, key, name):
    wine("reg", "delete", f"{root}\\{key}", "/v", name, "/f", "/reg:64")


def run_quietly(command):
    """Runs a QuietUninstallString, a quoted program followed by its switches."""
    program, _, switches = command[1:].partition('"')
    wine(unix(program), *switches.split())


class Installation:
    """What one install put where: its scope's registry root and Start menu, and its folder,
    in the publisher's folder unless the user chose another."""

    def __init__(self, root, folder, start_menu, scope):
        self.root, self.folder, self.start_menu, self.scope = root, folder, start_menu, scope
        self.publisher_folder = PureWindowsPath(folder).parent.name == "Corvane"

    @property
    def shortcut(self):
        return unix(f"{self.start_menu}\\{NAME}.lnk")

    def entry(self):
        return registry_values(self.root, APP_KEY)


def machine():
    return Installation("HKLM", MACHINE_FOLDER, MACHINE_START_MENU, "for every user")


def this_user(folder=None):
    return Installation("HKCU", folder or user_program_folder(), user_start_menu(),
                        "for this user only")


class InstallerCase(unittest.TestCase):
    def assert_installed(self, where, version=VERSION):
        """One copy of the program in its folder, one shortcut to it at the top of the Start
        menu, and the registration Settings lists it by."""
        self.assertEqual({p.name for p in unix(where.folder).iterdir()}, INSTALLED)
        self.assertTrue(where.shortcut.is_file(), where.shortcut)
        # The target's full path (Windows keeps it in the system's code page). Without an icon
        # of its own a shortcut shows its target's: the program's icon.
        self.assertIn(f"{where.folder}\\{PROGRAM}".encode("cp1252"), where.shortcut.read_bytes())
        start_menu = unix(where.start_menu)
        self.assertEqual([p.name for p in start_menu.rglob("*") if "Corvane" in str(p)],
                         [f"{NAME}.lnk"], "no folder and no Uninstall shortcut")
        entry = where.entry()
        self.assertIsNotNone(entry, f"{where.root}\\{APP_KEY}")
        uninstaller = f'"{where.folder}\\Uninstall.exe"'
        size = sum(p.stat().st_size for p in unix(where.folder).iterdir())
        self.assertEqual({name: value for name, value in entry.items() if name != "EstimatedSize"},
                         {"DisplayName": NAME, "DisplayVersion": version, "Publisher": PUBLISHER,
                          "DisplayIcon": f"{where.folder}\\{PROGRAM}",
                          "InstallLocation": where.folder, "UninstallString": uninstaller,
                          "QuietUninstallString": f"{uninstaller} /S",
                          "NoModify": "0x1", "NoRepair": "0x1"})
        # In KiB, as Settings reads it.
        self.assertAlmostEqual(int(entry["EstimatedSize"], 16), size / 1024, delta=4)

    def assert_removed(self, where):
        self.assertFalse(unix(where.folder).exists(), "the program's folder")
        if where.publisher_folder:
            self.assertFalse(unix(where.folder).parent.exists(), "the empty publisher's folder")
        self.assertFalse(where.shortcut.exists(), "the shortcut")
        self.assertIsNone(where.entry(), "the registration")
        for key in PUBLISHER_KEYS:
            self.assertIsNone(registry_values(where.root, key), key)


class Install(InstallerCase):
    """In the order of their numbers: the steps build on each other."""

    @classmethod
    def setUpClass(cls):
        cls.home_before = home_snapshot(Path.home())
        # What a run stopped half-way left in the prefix.
        for where in (machine(), this_user()):
            if entry := where.entry():
                run_quietly(entry["QuietUninstallString"])
            wine("reg", "delete", f"{where.root}\\{LEGACY_PUBLISHER_KEY}", "/f", "/reg:64",
                 check=False)

    def test_1_for_this_user_over_an_older_install_in_a_chosen_folder_and_removed(self):
        chosen = this_user(CHOSEN_FOLDER)
        wine(older_installer(), "/S", "/CurrentUser", f"/D={CHOSEN_FOLDER}")
        self.assert_installed(chosen, OLDER_VERSION)
        self.assertIsNone(machine().entry(), "nothing for every user")

        # The upgrade finds the older one and takes its place.
        wine(installer(), "/S", "/CurrentUser")
        self.assert_installed(chosen)
        self.assertFalse(unix(user_program_folder()).exists(), "a second copy")
        run_and_close(self, f"{CHOSEN_FOLDER}\\{PROGRAM}")

        run_quietly(chosen.entry()["QuietUninstallString"])
        self.assert_removed(chosen)
        tools = unix(CHOSEN_FOLDER).parent
        self.assertTrue(tools.is_dir(), "the folder the user chose to install in is theirs")
        tools.rmdir()

    def test_2_for_every_user_over_an_install_registered_under_the_former_publisher(self):
        wine(older_installer(), "/S", "/AllUsers", f"/D={CHOSEN_FOLDER}")
        # As those installers left it: the folder recorded under the publisher's key alone.
        delete_registry_value("HKLM", APP_KEY, "InstallLocation")
        set_registry_value("HKLM", LEGACY_KEY, None, CHOSEN_FOLDER)

        wine(installer(), "/S")
        self.assert_installed(machine())
        self.assertFalse(unix(CHOSEN_FOLDER).exists(), "the older copy")
        self.assertIsNone(registry_values("HKLM", LEGACY_PUBLISHER_KEY), "the former key")

        run_quietly(machine().entry()["QuietUninstallString"])
        self.assert_removed(machine())
        unix(CHOSEN_FOLDER).parent.rmdir()

    def test_3_for_every_user_over_an_older_install(self):
        wine(older_installer(), "/S", "/AllUsers")
        self.assert_installed(machine(), OLDER_VERSION)
        wine(installer(), "/S")  # an elevated installer's default
        self.assert_installed(machine())
        self.assertIsNone(this_user().entry(), "nothing for this user only")

    def test_4_an_older_version_over_a_newer_one_is_refused_silently_and_asked_by_hand(self):
        refusal = (f"Not installed: {NAME} {VERSION} in {MACHINE_FOLDER} is newer than "
                   f"{OLDER_VERSION}.")
        for switches in ((), ("/CurrentUser",)):  # over it, and beside it in the other scope
            with self.subTest(switches=switches):
                done = wine(older_installer(), "/S", *switches, check=False)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(refusal, done.stderr.splitlines())
                self.assert_installed(machine())
                self.assertIsNone(this_user().entry(), "nothing for this user only")

        title, branding = f"{NAME} Setup", f"{NAME} {OLDER_VERSION}"
        with desktop(self) as (workdir, display, env):
            setup = subprocess.Popen(["wine", str(older_installer())],
                                     env=dict(os.environ, **env, DISPLAY=display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
            try:
                screen = Screen(workdir, display, env)
                pages = [screen.wait_for(title, lambda c: text_of(c, NEXT), "the first page")]
                while text_of(pages[-1], NEXT) != "&Install":
                    self.assertLess(len(pages), 5, f"no folder page after {pages}")
                    screen.press(pages[-1], NEXT)
                    pages.append(screen.wait_for(
                        title, lambda c: c != pages[-1] and text_of(c, NEXT), "the next page"))
                # Welcome, licence, scope, folder: each after the welcome with the program at
                # its foot, where the welcome page shows none.
                self.assertEqual(len(pages), 4, pages)
                for page in pages:
                    self.assertEqual([text for *_, text in page if "Nullsoft" in text], [])
                self.assertEqual([text_of(page, FOOT) for page in pages],
                                 [None, branding, branding, branding])

                screen.press(pages[-1], NEXT)
                question = screen.wait_for(title, lambda c: text_of(c, NO), "the question")
                self.assertIn(f"{NAME} {VERSION} is installed in {MACHINE_FOLDER}, newer than "
                              f"this installer's {OLDER_VERSION}.\n\nReplace it with the older "
                              "version?", [text for *_, text in question])
                screen.press(question, NO)
                wait_until(lambda: not [c for _, c in screen.windows() if text_of(c, NO)],
                           WINDOW_TIMEOUT, "the question to close", interval=0.2)
                folder_page = screen.wait_for(
                    title, lambda c: text_of(c, NEXT) == "&Install", "the folder page still")
                screen.press(folder_page, CANCEL)
                wait_until(lambda: setup.poll() is not None, 60, "the installer to end")
                self.assertEqual(setup.returncode, 1, "cancelled")
            finally:
                stop(setup)
        self.assert_installed(machine())

    def test_5_an_install_in_the_other_scope_takes_the_first_ones_place(self):
        for switch, first, second in (("/CurrentUser", machine(), this_user()),
                                      ("/AllUsers", this_user(), machine())):
            with self.subTest(switch):
                done = wine(installer(), "/S", switch)
                self.assertIn(f"Removed the copy installed {first.scope} in {first.folder}.",
                              done.stderr.splitlines())
                self.assert_installed(second)
                self.assert_removed(first)

    def test_8_the_real_home_is_untouched(self):
        self.assertEqual(home_changes(self.home_before, home_snapshot(Path.home())), [])

    def test_7_installer_carries_the_icon_and_version_information(self):
        import pefile  # only this step reads a PE file
        pe = pefile.PE(str(installer()))
        icons = [pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                 for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries
                 if kind.id == pefile.RESOURCE_TYPE["RT_ICON"]
                 for entry in kind.directory.entries for language in entry.directory.entries]
        # The images of assets/icons/icon.ico, as they are.
        self.assertEqual(sorted(icons, key=len), [
            (REPO / "assets" / "icons" / f"icon-{size}.png").read_bytes() for size in (48, 256)])
        strings = {key.decode(): value.decode()
                   for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
                   for table in info.StringTable for key, value in table.entries.items()}
        self.assertEqual(strings["ProductVersion"], f"{VERSION}.1")
        self.assertEqual(strings["CompanyName"], PUBLISHER)

    def test_6_installer_and_zip_hold_the_installed_program_and_notices_and_their_sums(self):
        folder = installer().stem
        shipped = ("NOTICES.txt", PROGRAM, REPORT_PROGRAM)
        with zipfile.ZipFile(installer().with_suffix(".zip")) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             sorted(f"{folder}/{name}" for name in shipped))
            for name in shipped:
                installed = Path(unix(MACHINE_FOLDER), name).read_bytes()
                self.assertTrue(archive.read(f"{folder}/{name}") == installed, name)
        for name in (PROGRAM, REPORT_PROGRAM):
            self.assertTrue(Path(unix(MACHINE_FOLDER), name).read_bytes()
                            == (installer().parent / name).read_bytes(),
                            f"the installed {name} is the built one")
        # As sha256sum -c reads them.
        self.assertEqual((installer().parent / "SHA256SUMS").read_text(), "".join(
            f"{hashlib.sha256(package.read_bytes()).hexdigest()}  {package.name}\n"
            for package in (installer(), installer().with_suffix(".zip"))))


class Uninstall(InstallerCase):
    def test_leaves_only_the_preference_file(self):
        preferences = Path(roaming_folder(prefix()), PREFERENCE_FILE)
        if not preferences.is_file():  # the suite in between normally leaves one
            preferences.parent.mkdir(parents=True, exist_ok=True)
            preferences.unlink(missing_ok=True)  # a link into a test folder now gone
            preferences.write_text('{"refreshInterval": "1m"}\n')
        kept = preferences.read_bytes()
        home_before = home_snapshot(Path.home())

        wine(unix(f"{MACHINE_FOLDER}\\Uninstall.exe"), "/S")

        self.assert_removed(machine())
        self.assertEqual(preferences.read_bytes(), kept)
        self.assertEqual([p.name for p in preferences.parent.iterdir()], [preferences.name])
        self.assertEqual(home_changes(home_before, home_snapshot(Path.home())), [], "the real HOME")


def main():
    steps = {"install": "Install", "uninstall": "Uninstall"}
    if len(sys.argv) < 2 or sys.argv[1] not in steps:
        sys.exit(__doc__)
    sys.argv[1] = steps[sys.argv[1]]
    missing = missing_prerequisite() or next(
        (f"{tool} is not installed" for tool in ("wine", "wineserver")
         if shutil.which(tool) is None), None)
    # tests/windows/run.sh makes the installers and the Wine prefix.
    return run_suite(f"windows {sys.argv[1].lower()}", missing,
                     needed=[installer(), older_installer(), Path(prefix(), "system.reg")])


if __name__ == "__main__":
    sys.exit(main())
