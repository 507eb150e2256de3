#!/usr/bin/python3
"""Builds the .deb with CPack from a configured and built build folder, unpacks it with
dpkg-deb -x and checks what a user installs: the program (without compiler notes), its desktop
entry (valid, naming the icon and the window class), its AppStream metadata (valid, launching
that entry, naming the licence), the icons in the hicolor theme, the copyright file and the
release notes made from NEWS.md (docs_test.py checks what the manual page and the metainfo
say); that Debian's lintian
finds nothing to fix in it; and that it is reproducible:
every file stamped with the last commit's time, and a second build the same bytes.

Usage: deb_test.py <build-dir> [unittest options]. Exits 77 when the tools are missing,
unless CI=true, where that is a failure.
"""

import configparser
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "support"))
from project import project_version  # noqa: E402
from suite import run_suite  # noqa: E402

APP_ID = "com.corvane.dnslens"
# The window program and the report program, each with its manual page.
PROGRAMS = ("corvane-dnslens", "corvane-dnslens-report")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
TOOLS = ("cpack", "dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate", "appstreamcli",
         "lintian", "readelf")

BUILD = None  # set from the command line


def news_releases():
    """(version, date, changes) of each release in NEWS.md, read apart from the build's reader."""
    releases = []
    for line in (REPO / "NEWS.md").read_text(encoding="utf-8").splitlines():
        if heading := re.fullmatch(r"## (\S+) \((\S+)\)", line):
            releases.append((heading[1], heading[2], []))
        elif line.startswith("- ") and releases:
            releases[-1][2].append(line[2:].replace("`", ""))
        elif line.startswith(" ") and releases and releases[-1][2]:
            releases[-1][2][-1] += " " + line.strip().replace("`", "")
    return releases


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="dnslens-deb-"))
        cls.deb = cls.build_package(cls.tmp / "out")
        cls.built_at = time.monotonic()
        cls.root = cls.tmp / "root"
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    @staticmethod
    def build_package(folder):
        run(["cpack", "-G", "DEB", "--config", Path(BUILD, "CPackConfig.cmake"), "-B", folder])
        debs = list(folder.glob("*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"expected one package, found {debs}")
        return debs[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "corvane-dnslens")
        self.assertEqual(self.field("Version"), f"{project_version()}-1")
        self.assertEqual(self.field("Section"), "net")
        self.assertEqual(self.field("Priority"), "optional")
        arch = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.field("Architecture"), arch)
        # Read from the linked libraries, not written by hand; libnotify4, loaded at the first
        # notice, and libglib2.0-0, whose GIO is loaded at the first ask of systemd-resolved,
        # are named by hand.
        depends = self.field("Depends")
        for library in ("libc6", "libglfw3", "libnotify4", "libglib2.0-0"):
            self.assertIn(library, depends)

    def test_programs_are_installed_with_their_manual_pages(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                program = self.root / "usr" / "bin" / name
                self.assertTrue(program.is_file())
                self.assertTrue(os.access(program, os.X_OK))
                page = self.root / "usr" / "share" / "man" / "man1" / f"{name}.1.gz"
                self.assertTrue(gzip.decompress(page.read_bytes()).decode("utf-8").startswith(
                    f".TH {name.upper()} 1 "), page)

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
        self.assertEqual(component.findtext("project_license"), "MIT")

    def test_release_notes_are_the_news(self):
        # Every release of NEWS.md, newest first, with its changes word for word, in the
        # AppStream notes and the Debian changelog; the manual page names the newest.
        news = news_releases()
        self.assertEqual(news[0][0], project_version())
        metainfo = ElementTree.parse(
            self.root / "usr" / "share" / "metainfo" / f"{APP_ID}.metainfo.xml").getroot()
        self.assertEqual([(r.get("version"), r.get("date"), [li.text for li in r.iter("li")])
                          for r in metainfo.iter("release")], news)
        doc = self.root / "usr" / "share" / "doc" / "corvane-dnslens"
        changelog = gzip.decompress((doc / "changelog.Debian.gz").read_bytes()).decode("utf-8")
        entries = re.findall(r"^corvane-dnslens \((\S+)-\d+\) unstable; urgency=medium\n\n"
                             r"(.*?)\n\n -- [^\n]+?  ([^\n]+)$", changelog, re.M | re.S)
        noon = [(version, time.strftime("%a, %d %b %Y 12:00:00 +0000",
                                        time.strptime(date, "%Y-%m-%d")), items)
                for version, date, items in news]
        self.assertEqual(noon,
                         [(version, stamp, [" ".join(item.split())
                                            for item in re.split(r"^  \* ", body, flags=re.M)[1:]])
                          for version, body, stamp in entries])
        for name in PROGRAMS:
            page = self.root / "usr" / "share" / "man" / "man1" / f"{name}.1.gz"
            self.assertIn(f'"corvane-dnslens {news[0][0]}"',
                          gzip.decompress(page.read_bytes()).decode("utf-8").splitlines()[0])

    def test_lintian_finds_nothing_to_fix(self):
        # Errors and warnings fail; the package overrides none.
        run(["lintian", "--fail-on", "error,warning", self.deb])

    def test_icons_in_the_hicolor_theme(self):
        theme = self.root / "usr" / "share" / "icons" / "hicolor"
        icons = [(f"{size}x{size}/apps/{APP_ID}.png", f"icon-{size}.png") for size in ICON_SIZES]
        icons.append((f"scalable/apps/{APP_ID}.svg", "icon.svg"))
        for installed, source in icons:
            with self.subTest(icon=installed):
                icon = theme / installed
                self.assertTrue(icon.is_file(), icon)
                self.assertEqual(icon.read_bytes(),
                                 (REPO / "assets" / "icons" / source).read_bytes())

    def test_copyright_file(self):
        installed = self.root / "usr" / "share" / "doc" / "corvane-dnslens" / "copyright"
        self.assertEqual(installed.read_bytes(), (REPO / "packaging" / "copyright").read_bytes())

    def test_programs_carry_no_compiler_notes(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                sections = run(["readelf", "--section-headers", "--wide",
                                self.root / "usr" / "bin" / name])
                self.assertNotRegex(sections, r"\.comment\b")
                self.assertNotRegex(sections, r"\.debug_", "stripped")

    def test_the_report_program_links_no_window_system(self):
        needed = run(["readelf", "--dynamic", self.root / "usr" / "bin" / "corvane-dnslens-report"])
        self.assertNotRegex(needed, r"NEEDED.*\[lib(glfw|imgui|GL|X11|notify|glib)")

    def test_files_carry_the_last_commit_time(self):
        epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "-C", REPO, "log", "-1", "--format=%ct"], capture_output=True,
            text=True).stdout.strip()
        if not epoch:
            self.skipTest("not a git checkout, and no SOURCE_DATE_EPOCH")
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True,
                              check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            stamps = {member.name: member.mtime for member in tar.getmembers()}
        self.assertEqual({name for name, mtime in stamps.items() if mtime != int(epoch)}, set())

    def test_same_bytes_when_built_again(self):
        # A second later, so that any stamp taken from the clock differs.
        time.sleep(max(0.0, self.built_at + 1.1 - time.monotonic()))
        again = self.build_package(self.tmp / "again")
        self.assertEqual(again.read_bytes(), self.deb.read_bytes())


def main():
    global BUILD
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = sys.argv.pop(1)
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    return run_suite("deb", f"{', '.join(missing)} missing" if missing else None)


if __name__ == "__main__":
    sys.exit(main())
