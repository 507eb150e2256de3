"""The release the project's CMakeLists.txt names, for the suites that check what carries it."""

import re
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def project_version():
    """The x.y.z of project(... VERSION x.y.z ...): the one place the version is written."""
    text = (REPO / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(\S+ VERSION (\d+\.\d+\.\d+)\b", text, re.M).group(1)
