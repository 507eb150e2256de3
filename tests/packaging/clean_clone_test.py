#!/usr/bin/python3
"""scripts/package.sh deb in two clean clones of this checkout's last commit, side by side in
folders of different names and depths, as a user who has only cloned the source and run
./run.sh would: each makes its .deb with that one command, and the two .debs are the same
bytes, so no folder name reaches the program, its build ID or any other file. Both build at
once, each with half the processors; the machine's packages are already there (./test.sh
installed them), so scripts/deps.sh installs nothing here.

Uncommitted changes are not in the clones: this checks the commit.

Usage: clean_clone_test.py [unittest options]. Exits 77 when the tools are missing, unless
CI=true, where that is a failure.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "support"))
from project import project_version  # noqa: E402
from suite import run_suite  # noqa: E402

TOOLS = ("git", "cmake", "cpack", "dpkg-deb", "dpkg-shlibdeps", "file")
# Two folders that share nothing but the temporary folder, one deeper than the other.
CLONES = ("a", "elsewhere/with a longer name")


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{argv} failed:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done.stdout


class CleanClones(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="dnslens-clones-"))
        commit = run(["git", "-C", REPO, "rev-parse", "HEAD"]).strip()
        env = {key: value for key, value in os.environ.items()
               if key not in ("SOURCE_DATE_EPOCH", "CMAKE_BUILD_PARALLEL_LEVEL")}
        env["CCACHE_DISABLE"] = "1"  # each build compiles everything itself
        cls.clones = [cls.tmp / name / "corvane-dnslens" for name in CLONES]
        for clone in cls.clones:
            run(["git", "clone", "--quiet", "--no-checkout", "--no-local", REPO, clone])
            run(["git", "-C", clone, "checkout", "--quiet", "--detach", commit])
        # build.sh builds with nproc jobs: each clone gets half the processors.
        half = max(1, (os.cpu_count() or 2) // 2)
        builds = [subprocess.Popen(["taskset", "--cpu-list", cpus, "scripts/package.sh", "deb"],
                                   cwd=clone, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
                  for clone, cpus in zip(cls.clones, cls.cpu_halves(half))]
        cls.outputs = [build.communicate(timeout=3600)[0] for build in builds]
        cls.codes = [build.returncode for build in builds]

    @staticmethod
    def cpu_halves(half):
        cpus = sorted(os.sched_getaffinity(0))
        first, second = cpus[:half], cpus[half:] or cpus
        return [",".join(map(str, part)) for part in (first, second)]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def packages(self):
        arch = run(["dpkg", "--print-architecture"]).strip()
        name = f"corvane-dnslens_{project_version()}-1_{arch}.deb"
        return [clone / "build" / name for clone in self.clones]

    def test_one_command_makes_the_package_in_each_clone(self):
        for clone, code, output, package in zip(self.clones, self.codes, self.outputs,
                                                self.packages()):
            with self.subTest(clone=clone.relative_to(self.tmp)):
                self.assertEqual(code, 0, output[-3000:])
                self.assertTrue(package.is_file(), output[-3000:])
                self.assertNotIn("CMake Warning", output)

    def test_clones_in_different_folders_make_the_same_bytes(self):
        first, second = self.packages()
        if not (first.is_file() and second.is_file()):
            self.skipTest("a clone made no package")
        self.assertEqual(first.read_bytes(), second.read_bytes(),
                         "the .debs of two folders differ: diffoscope them to see where")


def main():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    return run_suite("clean_clone", f"{', '.join(missing)} missing" if missing else None)


if __name__ == "__main__":
    sys.exit(main())
