#!/usr/bin/python3
"""Builds the .deb with CPack from a configured and built build folder, unpacks it with
dpkg-deb -x and checks what a user installs: the program, its desktop entry (valid, naming the
icon and the window class), its AppStream metadata (valid, launching that entry) and the icons
in the hicolor theme; and that Debian's lintian finds nothing to fix in it beyond the tags the
package overrides.

Usage: deb_test.py <build-dir> [unittest options]. Exits 77 when the tools are missing,
unless CI=true, where that is a failure.
"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "support"))
from suite import run_suite  # noqa: E402

APP_ID = "com.corvane.dnslens"
ICON_SIZES = (48, 128, 256, 512)
TOOLS = ("cpack", "dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate", "appstreamcli",
         "lintian")

BUILD = None  # set from the command line


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="dnslens-deb-"))
        run(["cpack", "-G", "DEB", "--config", Path(BUILD, "CPackConfig.cmake"), "-B",
             cls.tmp / "out"])
        debs = list((cls.tmp / "out").glob("*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"expected one package, found {debs}")
        cls.deb = debs[0]
        cls.root = cls.tmp / "root"
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "corvane-dnslens")
        self.assertEqual(self.field("Version"), "1.0.0-1")
        self.assertEqual(self.field("Section"), "net")
        self.assertEqual(self.field("Priority"), "optional")
        arch = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.field("Architecture"), arch)
        # Read from the linked libraries, not written by hand.
        depends = self.field("Depends")
        for library in ("libc6", "libglfw3", "libnotify4"):
            self.assertIn(library, depends)

    def test_program_is_installed(self):
        program = self.root / "usr" / "bin" / "corvane-dnslens"
        self.assertTrue(program.is_file())
        self.assertTrue(os.access(program, os.X_OK))

    def test_desktop_entry(self):
        entry = self.root / "usr" / "share" / "applications" / f"{APP_ID}.desktop"
        self.assertTrue(entry.is_file())
        run(["desktop-file-validate", entry])
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        section = parser["Desktop Entry"]
        self.assertEqual(section["Type"], "Application")
        self.assertEqual(section["Icon"], APP_ID)
        self.assertEqual(section["StartupWMClass"], APP_ID, "the window's X11 class")
        self.assertTrue((self.root / "usr" / "bin" / section["Exec"].split()[0]).is_file(),
                        "Exec names the installed program")

    def test_appstream_metadata(self):
        metainfo = self.root / "usr" / "share" / "metainfo" / f"{APP_ID}.metainfo.xml"
        run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        launchable = component.findtext("launchable")
        self.assertTrue((self.root / "usr" / "share" / "applications" / launchable).is_file(),
                        f"the launchable {launchable} is installed")
        binary = component.findtext("provides/binary")
        self.assertTrue((self.root / "usr" / "bin" / binary).is_file())

    def test_lintian_finds_nothing_to_fix(self):
        # Errors and warnings fail; the tags kept are overridden with a reason in the package.
        run(["lintian", "--fail-on", "error,warning", self.deb])

    def test_icons_in_the_hicolor_theme(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = (self.root / "usr" / "share" / "icons" / "hicolor" / f"{size}x{size}" /
                        "apps" / f"{APP_ID}.png")
                self.assertTrue(icon.is_file(), icon)
                self.assertEqual(icon.read_bytes(),
                                 (REPO / "assets" / "icons" / f"icon-{size}.png").read_bytes())


def main():
    global BUILD
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = sys.argv.pop(1)
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    return run_suite("deb", f"{', '.join(missing)} missing" if missing else None)


if __name__ == "__main__":
    sys.exit(main())
