#!/usr/bin/python3
"""The Windows installer under Wine, in the prefix tests/windows/run.sh made. Two steps, which
CTest runs around the Windows end-to-end suite so that it runs the installed copy:

  install    the installer's own icon and version information, and the portable zip beside
             it holding the same program and notices; a silent install (/S) puts
             the program into Program Files, a Start-menu shortcut to it and an uninstaller
             registered under Add/Remove Programs with the version, publisher and icon;
  uninstall  the silent uninstall removes the program, the shortcut and the registration,
             and leaves the user's preference file alone.

Usage: installer_test.py install|uninstall [unittest options]. DNSLENS_WINDOWS_INSTALLER
names the installer and WINEPREFIX the prefix (defaults: build/windows/ in the repository).
Exits 77 when Wine is missing, unless CI=true, where that is a failure.
"""

import os
import shutil
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
from harness import (PREFERENCE_FILE, desktop_files, roaming_folder, run_suite,  # noqa: E402
                     wine_environment)

WINDOWS_BUILD = REPO / "build" / "windows"
VERSION = "1.0.0"
PUBLISHER = "corvane-dnslens developers"
PROGRAM_FOLDER = Path("drive_c", "Program Files", "Corvane", "DNS Lens")
SHORTCUT = Path("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                "Corvane DNS Lens", "Corvane DNS Lens.lnk")
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.corvane.dnslens"
WINDOWS_FOLDER = "C:\\Program Files\\Corvane\\DNS Lens"
# A first start of Wine in a prefix that another suite left takes a while on a busy machine.
TIMEOUT = 300


def installer():
    return Path(os.environ.get("DNSLENS_WINDOWS_INSTALLER")
                or WINDOWS_BUILD / f"corvane-dnslens-{VERSION}-win64.exe").resolve()


def prefix():
    return Path(os.environ.get("WINEPREFIX") or WINDOWS_BUILD / "wineprefix").resolve()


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


def uninstall_entry():
    """The values of the uninstaller's registration, by name, or None when it is absent."""
    done = wine("reg", "query", UNINSTALL_KEY, "/reg:64", check=False)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home_before = desktop_files(Path.home())
        wine(installer(), "/S")

    def test_the_real_home_gets_no_menus_or_icons(self):
        self.assertEqual(desktop_files(Path.home()) - self.home_before, set())

    def test_installer_carries_the_icon_and_version_information(self):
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

    def test_installer_and_zip_hold_the_built_program_and_notices(self):
        program = installer().parent / "corvane-dnslens.exe"
        folder = installer().stem
        with zipfile.ZipFile(installer().with_suffix(".zip")) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             [f"{folder}/NOTICES.txt", f"{folder}/corvane-dnslens.exe"])
            for name in ("NOTICES.txt", "corvane-dnslens.exe"):
                installed = Path(prefix(), PROGRAM_FOLDER, name).read_bytes()
                self.assertTrue(archive.read(f"{folder}/{name}") == installed, name)
        self.assertTrue(installed == program.read_bytes(), "the installed program is the built one")

    def test_start_menu_shortcut_opens_the_program(self):
        link = Path(prefix(), SHORTCUT)
        self.assertTrue(link.is_file(), link)
        # Without an icon of its own a shortcut shows its target's: the program's icon.
        self.assertIn("corvane-dnslens.exe".encode("utf-16-le"), link.read_bytes())

    def test_uninstaller_is_registered(self):
        entry = uninstall_entry()
        self.assertIsNotNone(entry, UNINSTALL_KEY)
        self.assertEqual(entry["DisplayName"], "Corvane DNS Lens")
        self.assertEqual(entry["DisplayVersion"], VERSION)
        self.assertEqual(entry["Publisher"], PUBLISHER)
        self.assertEqual(entry["DisplayIcon"], f"{WINDOWS_FOLDER}\\corvane-dnslens.exe")
        self.assertEqual(entry["UninstallString"], f'"{WINDOWS_FOLDER}\\Uninstall.exe"')
        self.assertTrue(Path(prefix(), PROGRAM_FOLDER, "Uninstall.exe").is_file())


class Uninstall(unittest.TestCase):
    def test_removes_program_shortcut_and_registration_but_not_preferences(self):
        preferences = Path(roaming_folder(prefix()), PREFERENCE_FILE)
        if not preferences.is_file():  # the suite in between normally leaves one
            preferences.parent.mkdir(parents=True, exist_ok=True)
            preferences.write_text('{"refreshInterval": "1m"}\n')
        kept = preferences.read_bytes()
        home_before = desktop_files(Path.home())

        wine(Path(prefix(), PROGRAM_FOLDER, "Uninstall.exe"), "/S")

        self.assertFalse(Path(prefix(), PROGRAM_FOLDER).exists(), "the program's folder")
        self.assertFalse(Path(prefix(), SHORTCUT).exists(), "the shortcut")
        self.assertFalse(Path(prefix(), SHORTCUT).parent.exists(), "the Start-menu folder")
        self.assertIsNone(uninstall_entry(), "the registration")
        self.assertEqual(preferences.read_bytes(), kept)
        self.assertEqual(desktop_files(Path.home()) - home_before, set(), "the real HOME")


def main():
    steps = {"install": "Install", "uninstall": "Uninstall"}
    if len(sys.argv) < 2 or sys.argv[1] not in steps:
        sys.exit(__doc__)
    sys.argv[1] = steps[sys.argv[1]]
    missing = next((f"{tool} is not installed" for tool in ("wine", "wineserver")
                    if shutil.which(tool) is None), None)
    # tests/windows/run.sh makes the installer and the Wine prefix.
    return run_suite(f"windows {sys.argv[1].lower()}", missing,
                     needed=[installer(), Path(prefix(), "system.reg")])


if __name__ == "__main__":
    sys.exit(main())
