#!/usr/bin/python3
"""scripts/deps.sh (modes run, package and test) against fake system tools (id, dpkg-query,
sudo, apt-get) on a PATH of its own: which packages each mode installs, through sudo or as
root, and the one line it says when it cannot become root, without calling apt-get at all;
scripts/as_invoking_user.sh, which hands a command started through sudo back to its user.

Usage: deps_test.py [unittest options]
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

# The fakes record how they were called in $CALLS.
FAKE_ID = '#!/bin/sh\n[ "$1" = -u ] && echo "$FAKE_UID"\n'
NOTHING_INSTALLED = "#!/bin/sh\nexit 1\n"
ALL_INSTALLED = "#!/bin/sh\necho 'install ok installed'\n"
FAKE_APT_GET = '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\n'
SUDO_ALLOWS = '#!/bin/sh\n[ "$1" = -v ] && exit 0\necho sudo >>"$CALLS"\nexec "$@"\n'
SUDO_REFUSES = ('#!/bin/sh\necho "user may not run sudo" >&2\necho sudo-refused >>"$CALLS"\n'
                "exit 1\n")

BUILD = ("g++", "cmake", "libglfw3-dev", "nlohmann-json3-dev")
RUN = ("libgl1-mesa-dri",)
PACKAGE = ("dpkg-dev", "file", "git")
SUITES_ONLY = ("libgtest-dev", "libgmock-dev", "xvfb", "lintian")
# What each mode installs of those.
WANTED = {"run": BUILD + RUN, "package": BUILD + PACKAGE,
          "test": BUILD + RUN + PACKAGE + SUITES_ONLY}


class Deps(unittest.TestCase):
    def run_deps(self, mode, uid=1000, sudo=None, dpkg_query=NOTHING_INSTALLED):
        with tempfile.TemporaryDirectory(prefix="dnslens-deps-") as tmp:
            bin_dir = Path(tmp, "bin")
            bin_dir.mkdir()
            for tool in ("bash", "env", "grep"):
                (bin_dir / tool).symlink_to(shutil.which(tool))
            fakes = {"id": FAKE_ID, "dpkg-query": dpkg_query, "apt-get": FAKE_APT_GET}
            if sudo:
                fakes["sudo"] = sudo
            for name, script in fakes.items():
                (bin_dir / name).write_text(script)
                (bin_dir / name).chmod(0o755)
            calls = Path(tmp, "calls")
            calls.touch()
            done = subprocess.run(
                [REPO / "scripts" / "deps.sh", mode], capture_output=True, text=True, timeout=60,
                env={"PATH": str(bin_dir), "CALLS": str(calls), "FAKE_UID": str(uid),
                     "HOME": tmp})
            return done, calls.read_text().splitlines()

    def test_installs_what_each_mode_needs(self):
        # mode, uid, sudo: whether apt-get runs through sudo.
        for mode, uid, sudo, through_sudo in (
                ("run", 1000, SUDO_ALLOWS, True),
                ("package", 1000, SUDO_ALLOWS, True),
                ("test", 1000, SUDO_ALLOWS, True),
                ("run", 0, None, False),
        ):
            with self.subTest(mode=mode, uid=uid):
                done, calls = self.run_deps(mode, uid, sudo)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(calls.count("sudo") == 2, through_sudo, calls)
                install = next(c for c in calls if c.startswith("apt-get install")).split()
                for package in BUILD + RUN + PACKAGE + SUITES_ONLY:
                    self.assertEqual(package in install, package in WANTED[mode], package)

    def test_without_a_way_to_root_says_what_to_install(self):
        for mode, sudo in (("run", None), ("run", SUDO_REFUSES), ("test", SUDO_REFUSES)):
            with self.subTest(mode=mode, sudo="refuses" if sudo else "missing"):
                done, calls = self.run_deps(mode, sudo=sudo)
                self.assertEqual(done.returncode, 1)
                self.assertFalse([c for c in calls if c.startswith("apt-get")], calls)
                lines = done.stderr.strip().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn("apt-get install", lines[0])
                for package in WANTED[mode]:
                    self.assertIn(f" {package}", lines[0])

    def test_nothing_missing_asks_for_nothing(self):
        done, calls = self.run_deps("test", sudo=SUDO_REFUSES, dpkg_query=ALL_INSTALLED)
        self.assertEqual((done.returncode, done.stdout, done.stderr, calls), (0, "", "", []))


class AsInvokingUser(unittest.TestCase):
    """scripts/as_invoking_user.sh against a fake id and sudo: a command started through sudo
    runs as the user who ran sudo, anything else as it is."""

    def run_as(self, uid, sudo_user):
        with tempfile.TemporaryDirectory(prefix="dnslens-user-") as tmp:
            bin_dir = Path(tmp, "bin")
            bin_dir.mkdir()
            for tool in ("bash", "env"):
                (bin_dir / tool).symlink_to(shutil.which(tool))
            # Of the users, only alice exists.
            fakes = {"id": '#!/bin/sh\ncase "$*" in\n  -u) echo "$FAKE_UID" ;;\n'
                           '  "-u -- alice") echo 1000 ;;\n  *) exit 1 ;;\nesac\n',
                     "sudo": '#!/bin/sh\necho "sudo $*" >>"$CALLS"\n',
                     "command": '#!/bin/sh\necho "ran $*" >>"$CALLS"\n'}
            for name, script in fakes.items():
                (bin_dir / name).write_text(script)
                (bin_dir / name).chmod(0o755)
            calls = Path(tmp, "calls")
            calls.touch()
            env = {"PATH": str(bin_dir), "CALLS": str(calls), "FAKE_UID": str(uid)}
            if sudo_user is not None:
                env["SUDO_USER"] = sudo_user
            done = subprocess.run([REPO / "scripts" / "as_invoking_user.sh", "command", "a b"],
                                  capture_output=True, text=True, timeout=60, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            return calls.read_text().splitlines()

    def test_root_through_sudo_hands_the_command_back(self):
        # uid, SUDO_USER, what runs.
        for uid, sudo_user, expected in (
                (0, "alice", "sudo -H -u alice --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY "
                             "-- command a b"),
                (0, None, "ran a b"),
                (0, "root", "ran a b"),
                (0, "nobody-of-that-name", "ran a b"),
                (1000, "alice", "ran a b"),
        ):
            with self.subTest(uid=uid, sudo_user=sudo_user):
                self.assertEqual(self.run_as(uid, sudo_user), [expected])


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
