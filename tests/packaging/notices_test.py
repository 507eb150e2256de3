#!/usr/bin/python3
"""The copyright file (machine-readable, DEP-5) and the Windows NOTICES.txt written from it at
build time by packaging/notices.cmake: the project's own licence, that every licence a Files
paragraph names is there in full, that Files name source paths, and that the Windows text
has Windows line ends and the Apache licence itself rather than a path to it.

Usage: notices_test.py [unittest options]
"""

import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
COPYRIGHT = REPO / "packaging" / "copyright"
APACHE = Path("/usr/share/common-licenses/Apache-2.0")


def paragraphs(text):
    """The DEP-5 paragraphs of `text`, each a dict of field name to its value (first line and
    continuation lines, the leading space of each continuation line removed)."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and name:
                fields[name] += "\n" + line[1:]
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def licence_names(expression):
    return {name for name in re.split(r"\s+(?:or|and)\s+", expression.strip()) if name}


def words(text):
    """The text as words, so that line breaks, the paragraph marks " ." of DEP-5 and the
    indentation of either copy do not count."""
    return " ".join(word for word in text.split() if word != ".")


def licence_bodies(fields_list):
    """Standalone License paragraphs: name -> body."""
    return {
        fields["License"].split("\n", 1)[0]: fields["License"].partition("\n")[2]
        for fields in fields_list if "Files" not in fields and "License" in fields and
        "Format" not in fields
    }


def mit_text():
    """The permission notice of LICENSE, without its title and copyright line."""
    return LICENSE_TEXT.split("\n\n", 2)[2]


LICENSE_TEXT = (REPO / "LICENSE").read_text(encoding="utf-8")


class CopyrightFile(unittest.TestCase):
    def setUp(self):
        self.paragraphs = paragraphs(COPYRIGHT.read_text(encoding="utf-8"))
        self.files = [p for p in self.paragraphs if "Files" in p]

    def test_the_project_is_mit_licensed_by_the_holder_of_license(self):
        project = next(p for p in self.files if p["Files"] == "*")
        self.assertEqual(project["License"], "MIT")
        holder = re.search(r"Copyright \(c\) (\d{4} .+)", LICENSE_TEXT).group(1)
        self.assertEqual(project["Copyright"], holder)
        self.assertEqual(words(licence_bodies(self.paragraphs)["MIT"]), words(mit_text()))

    def test_every_licence_named_has_its_text(self):
        bodies = licence_bodies(self.paragraphs)
        for fields in self.files:
            for name in licence_names(fields["License"].split("\n", 1)[0]):
                with self.subTest(files=fields["Files"].split()[0], licence=name):
                    self.assertIn(name, bodies, "a License paragraph of its own")
                    self.assertTrue(bodies[name].strip())

    def test_files_name_source_paths(self):
        for fields in self.files:
            for pattern in fields["Files"].split():
                with self.subTest(pattern=pattern):
                    self.assertFalse(pattern.startswith(("/", "usr/", "./usr/")),
                                     "an installed path, not one in a source tree")
                    if pattern.startswith("third_party/"):
                        found = list(REPO.glob(pattern))
                        self.assertTrue(found, "names a file of this tree")

    def test_every_embedded_component_has_its_notice(self):
        # What the programs carry of others' work: a Files paragraph each.
        patterns = " ".join(fields["Files"] for fields in self.files)
        for component in ("NotoSans-", "DejaVuSans", "MaterialIcons-Regular.ttf", "nlohmann/",
                          "winpthreads/", "third_party/imgui/", "third_party/glfw/",
                          "third_party/c-ares/", "third_party/stb/"):
            with self.subTest(component=component):
                self.assertIn(component, patterns)

    def test_c_ares_files_under_a_notice_of_their_own_name_its_holders(self):
        # c-ares labels every file MIT, but some carry another notice, whose holders and text
        # the copyright file owes: a paragraph for each such file, naming each holder.
        by_file = {fields["Files"]: fields for fields in self.files}
        own_notice = "Permission to use, copy, modify, and distribute this software for any"
        for source in sorted((REPO / "third_party" / "c-ares" / "src" / "lib").rglob("*.[ch]")):
            header = source.read_text(encoding="utf-8", errors="replace")[:2000]
            if own_notice not in header:
                continue
            path = source.relative_to(REPO).as_posix()
            with self.subTest(file=path):
                self.assertIn(path, by_file)
                holders = words(by_file[path]["Copyright"]).replace(",", "")
                for holder in re.findall(r"Copyright \(c\) [\d, -]+(?:by )?(.+?)\.?$", header,
                                         re.M):
                    self.assertIn(holder.replace(",", ""), holders)
                notice = re.search(re.escape(own_notice) + r".*?SOFTWARE\.", header, re.S)[0]
                body = licence_bodies(self.paragraphs)[by_file[path]["License"]]
                self.assertEqual(words(body), words(notice.replace("*", " ")))


class WindowsNotices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="dnslens-notices-"))
        output = cls.tmp / "NOTICES.txt"
        subprocess.run(["cmake", f"-DCOPYRIGHT={COPYRIGHT}",
                        f"-DAPACHE={REPO / 'packaging' / 'Apache-2.0'}", f"-DOUTPUT={output}",
                        "-P", REPO / "packaging" / "notices.cmake"], check=True, timeout=60)
        cls.raw = output.read_bytes()
        cls.text = cls.raw.decode("utf-8").replace("\r\n", "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def test_windows_line_ends_only(self):
        self.assertIn(b"\r\n", self.raw)
        self.assertNotRegex(self.raw, rb"(?<!\r)\n", "a line feed without a carriage return")
        self.assertNotRegex(self.raw, rb"\r(?!\n)", "a carriage return without a line feed")

    def test_points_to_no_file_of_another_system(self):
        self.assertNotIn("/usr/share/common-licenses", self.text)

    def test_carries_the_apache_licence_as_debian_ships_it(self):
        self.assertIn(words(APACHE.read_text(encoding="utf-8")), words(self.text))

    def test_every_licence_the_copyright_file_names_is_there_in_full(self):
        source = paragraphs(COPYRIGHT.read_text(encoding="utf-8"))
        notices = paragraphs(self.text)
        self.assertEqual([p.get("Files") for p in notices], [p.get("Files") for p in source],
                         "the same paragraphs")
        names = set()
        for fields in source:
            if "Files" in fields:
                names |= licence_names(fields["License"].split("\n", 1)[0])
        bodies = licence_bodies(notices)
        texts = {"Apache-2.0": APACHE.read_text(encoding="utf-8"), "MIT": mit_text()}
        for name in sorted(names):
            with self.subTest(licence=name):
                self.assertIn(name, bodies)
                expected = texts.get(name, licence_bodies(source)[name])
                self.assertIn(words(expected), words(bodies[name]))


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
