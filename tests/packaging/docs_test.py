#!/usr/bin/python3
"""The README, the manual page and the AppStream metainfo against packaging/documented.json,
and that table against the program's sources: each document names every preference with its
default, every outside party the program asks and every key the window takes; every name
and address in the table is in the sources, and every DNS name, address, preference key and
key the sources use is in the table, so that a question or a key added to the program and
left out of the documents fails here.

Usage: docs_test.py [unittest options]
"""

import json
import re
import sys
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
TABLE = json.loads((REPO / "packaging" / "documented.json").read_text(encoding="utf-8"))
# Everything but the program's own code.
NOT_PROGRAM = {"tests", "third_party", "bench", "tools", "docs", "packaging", "cmake"}
# A DNS name, an IPv4 address or an IPv6 one, as a string literal of the sources holds it.
DNS_NAME_OR_ADDRESS = re.compile(
    r"(?:[a-z0-9-]+\.)+[a-z]{2,}|\d+(?:\.\d+){3}|[0-9a-f]*:[0-9a-f:]*:[0-9a-f:]*")


def program_sources():
    return {path: path.read_text(encoding="utf-8") for path in sorted(REPO.rglob("*.[ch]*"))
            if path.suffix in (".h", ".cpp")
            and path.relative_to(REPO).parts[0] not in NOT_PROGRAM
            and not path.relative_to(REPO).parts[0].startswith("build")}


def string_literals(code):
    """The string literals of C++ code, read left to right past character literals and
    comments, which may hold quotes of their own."""
    tokens = re.finditer(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', code,
                         re.S)
    return {token[0][1:-1] for token in tokens if token[0].startswith('"')}


SOURCES = program_sources()
LITERALS = set().union(*map(string_literals, SOURCES.values()))


def names_asked():
    return [name for party in TABLE["outside_parties"] for name in party["names"]]


def mentions(text, word):
    """Whether `word` stands in `text` as a word of its own (F5 not in F50, Tab not in
    Shift+Tab)."""
    return re.search(r"(?<![\w+.:-])" + re.escape(word) + r"(?![\w+-]|[.:][\w:])",
                     text) is not None


class TableAgainstSources(unittest.TestCase):
    def test_the_preferences_are_the_programs(self):
        keys = {key for text in SOURCES.values()
                for key in re.findall(r'constexpr const char\* \w*[kK]ey = "(\w+)"', text)}
        self.assertIn("notify_on_change", keys, "the keys are found in the sources")
        self.assertEqual({p["key"] for p in TABLE["preferences"]}, keys)
        interval = re.findall(r"defaultIntervalSeconds = (\d+);", "".join(SOURCES.values()))
        self.assertEqual(interval, [next(p["default"] for p in TABLE["preferences"]
                                         if p["key"] == "interval_seconds")])

    def test_every_name_of_the_table_is_in_the_sources(self):
        for name in [n for n in names_asked() if DNS_NAME_OR_ADDRESS.fullmatch(n)] + [
                n for party in TABLE["outside_parties"] for n in party.get("source", ())]:
            with self.subTest(name=name):
                self.assertTrue(any(name in literal for literal in LITERALS))

    def test_every_name_and_address_of_the_sources_is_in_the_table(self):
        known = set(names_asked()) | set(TABLE["not_asked"])
        found = {literal.strip(".") for literal in LITERALS
                 if DNS_NAME_OR_ADDRESS.fullmatch(literal.strip("."))}
        self.assertIn("whoami.akamai.net", found, "the names are found in the sources")
        self.assertEqual(found - known, set(), "asked by the program, missing from the table")
        self.assertEqual(set(TABLE["not_asked"]) - found, set(), "no longer in the sources")

    def test_every_key_the_window_takes_is_in_the_table(self):
        code = "".join(SOURCES.values())
        tokens = {token for entry in TABLE["keys"] for token in entry["source"]}
        for token in sorted(tokens):
            with self.subTest(token=token):
                self.assertIn(token, code)
        used = {f"ImGuiKey_{key}" for key in re.findall(r"ImGuiKey_(\w+)", code)} | {
            f"ShortcutKey::{key}" for key in re.findall(r"ShortcutKey::(\w+)", code)}
        used -= {"ImGuiKey_COUNT", "ShortcutKey::count"}
        self.assertIn("ShortcutKey::f5", used, "the keys are found in the sources")
        self.assertEqual(used - tokens, set(), "taken by the window, missing from the table")


class ReportProgram(unittest.TestCase):
    """The report program's options and keywords: in its sources, in its manual page, and its
    options and checks in the README's section on it."""

    def setUp(self):
        report = TABLE["report"]
        self.options = report["options"]
        self.checks = list(report["checks"])
        self.keywords = self.checks + [v for vs in report["checks"].values() for v in vs] + \
            report["results"]
        page = (REPO / "packaging" / "debian" / "corvane-dnslens-report.1.in").read_text(
            encoding="utf-8")
        self.manual = page.replace("\\-", "-")
        self.readme = readme_sections()["Without"]

    def test_every_option_and_keyword_is_the_programs(self):
        for word in self.options + self.keywords:
            with self.subTest(word=word):
                self.assertIn(word, LITERALS)

    def test_the_manual_page_names_every_option_and_keyword(self):
        for word in self.options + self.keywords:
            with self.subTest(word=word):
                self.assertTrue(mentions(self.manual, word))

    def test_the_readme_names_every_option_and_check(self):
        for word in self.options + self.checks:
            with self.subTest(word=word):
                self.assertTrue(mentions(self.readme, word))


def readme_sections():
    """First word of the heading -> text of each "## " section of the README."""
    parts = re.split(r"^## (\w+).*$", (REPO / "README.md").read_text(encoding="utf-8"),
                     flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


def manual_sections():
    """.SH name -> that section of the manual page as plain words: requests, font changes
    and roff's escapes taken out."""
    page = (REPO / "packaging" / "debian" / "corvane-dnslens.1.in").read_text(encoding="utf-8")
    page = page.replace("\\-", "-").replace("\\(em", "—").replace("\\&", "")
    sections = {}
    for part in re.split(r"^\.SH ", page, flags=re.M)[1:]:
        title, _, body = part.partition("\n")
        body = re.sub(r"^\.(?:B|I|BR|IR|RB|RI|BI|IB)\s+", "", body, flags=re.M)
        body = re.sub(r'"\s*"|"', "", body)  # the quotes that glue words to punctuation
        sections[title.strip('"')] = body
    return sections


def metainfo_description():
    root = ElementTree.parse(REPO / "packaging" / "com.corvane.dnslens.metainfo.xml.in").getroot()
    return " ".join("".join(element.itertext()) for element in root.find("description"))


class Documents(unittest.TestCase):
    def setUp(self):
        readme, manual = readme_sections(), manual_sections()
        # Per document: where the preferences, the outside parties and the keys are told.
        self.documents = {
            "README": (readme["Preferences"], readme["Privacy"], readme["Keys"]),
            "manual page": (manual["PREFERENCES"], manual["OUTSIDE SERVICES"], manual["KEYS"]),
            "metainfo": (metainfo_description(),) * 3,
        }

    def test_every_preference_with_its_default(self):
        for document, (text, _, _) in self.documents.items():
            for preference in TABLE["preferences"]:
                with self.subTest(document=document, key=preference["key"]):
                    key, default = preference["key"], preference["default"]
                    # The default close after the key: in its table row, its item, its words.
                    told = re.search(re.escape(key) + r"\W{1,12}(?:\(?default\s+)?" +
                                     re.escape(default) + r"\b", text)
                    self.assertTrue(told, f"{key}, then its default {default}")

    def test_every_outside_party(self):
        for document, (_, text, _) in self.documents.items():
            words = " ".join(text.split())
            for name in names_asked():
                with self.subTest(document=document, name=name):
                    self.assertTrue(mentions(words, name))

    def test_every_key(self):
        for document, (_, _, text) in self.documents.items():
            for entry in TABLE["keys"]:
                with self.subTest(document=document, key=entry["key"]):
                    self.assertTrue(mentions(text, entry["key"]))

    def test_the_readme_has_one_table_of_every_preference(self):
        rows = re.findall(r"^\| `(\w+)` \| `?([^|`]+?)`? \|", readme_sections()["Preferences"],
                          re.M)
        self.assertEqual(rows, [(p["key"], p["default"]) for p in TABLE["preferences"]])


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
