"""How a Python test suite ends, in CTest's terms: run, skipped or failed."""

import os
import sys
import unittest
from pathlib import Path

# CTest's code for a suite that could not run here.
SKIP_CODE = 77


def run_suite(name, missing=None, needed=()):
    """Runs the calling module's tests. When `missing` names a prerequisite the machine lacks,
    the suite is skipped, except in CI, where every suite must run; a file of `needed` that
    the build has not made fails it."""
    for path in () if missing else needed:
        if not Path(path).is_file():
            print(f"{name}: {path} is missing (the build makes it)", file=sys.stderr)
            return 1
    if missing:
        if os.environ.get("CI") == "true":
            print(f"{name}: cannot run: {missing}", file=sys.stderr)
            return 1
        print(f"{name}: skipped: {missing}")
        return SKIP_CODE
    return 0 if unittest.main(exit=False).result.wasSuccessful() else 1
