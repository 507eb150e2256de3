#!/usr/bin/python3
"""Reads a Windows executable's resources back with pefile: exactly the icon group, its
image, the version information and the manifest, each in US English, with their contents.

Usage: resources_test.py <exe> [unittest options]
"""

import struct
import sys
import unittest
from pathlib import Path

import pefile

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "support"))
from project import project_version  # noqa: E402

VERSION = project_version()
MAJOR, MINOR, PATCH = map(int, VERSION.split("."))
ICON_1024 = (REPO / "assets" / "icons" / "icon-1024.png").read_bytes()
US_ENGLISH = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
MANIFEST = (
    b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0" '
    b'xmlns:asmv3="urn:schemas-microsoft-com:asm.v3">\n'
    b'<assemblyIdentity version="' + f"{VERSION}.1".encode() +
    b'" processorArchitecture="*" name="corvane-dnslens" type="win32"/>\n'
    b'</assembly>')

EXE = None  # set from the command line


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.entries = {}  # (type, id) -> [(language, bytes)]
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for res in kind.directory.entries:
                for lang in res.directory.entries:
                    rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                    cls.entries.setdefault((kind.id, res.id), []).append(
                        (lang.id | lang.data.sublang << 10, cls.pe.get_data(rva, size)))

    def content(self, kind, ident):
        return self.entries[(kind, ident)][0][1]

    def test_a_windowed_64_bit_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine,
                         pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_exactly_four_resources_in_us_english(self):
        self.assertEqual(sorted(self.entries), sorted([(RT_GROUP_ICON, 2), (RT_ICON, 3),
                                                       (RT_VERSION, 1), (RT_MANIFEST, 1)]))
        for key, languages in self.entries.items():
            self.assertEqual([lang for lang, _ in languages], [US_ENGLISH], key)

    def test_icon_group_points_at_image_3(self):
        group = self.content(RT_GROUP_ICON, 2)
        # Reserved, type 1 (icon), one entry: 0x0 size bytes for 256 pixels or more,
        # 0 colours, 1 plane, 32 bits, the image's byte count, image ID 3.
        self.assertEqual(group, struct.pack("<HHHBBBBHHIH", 0, 1, 1, 0, 0, 0, 0, 1, 32,
                                            len(ICON_1024), 3))

    def test_icon_image_is_the_1024_pixel_png(self):
        self.assertEqual(self.content(RT_ICON, 3), ICON_1024)

    def test_manifest_byte_for_byte(self):
        self.assertEqual(self.content(RT_MANIFEST, 1), MANIFEST)

    def test_version_information(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(
            (fixed.Signature, fixed.StrucVersion, fixed.FileVersionMS, fixed.FileVersionLS,
             fixed.ProductVersionMS, fixed.ProductVersionLS, fixed.FileFlagsMask, fixed.FileFlags,
             fixed.FileOS, fixed.FileType, fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS),
            (0xFEEF04BD, 0x00010000, MAJOR << 16 | MINOR, PATCH << 16 | 1,
             0, 0, 0, 0, 0, 0, 0, 0, 0))
        string_infos = [i for i in self.pe.FileInfo[0] if i.Key == b"StringFileInfo"]
        var_infos = [i for i in self.pe.FileInfo[0] if i.Key == b"VarFileInfo"]
        self.assertEqual(len(string_infos), 1)
        tables = string_infos[0].StringTable
        self.assertEqual([t.LangID for t in tables], [b"00000000"])
        self.assertEqual(list(tables[0].entries.items()), [
            (b"FileDescription", b"corvane-dnslens"),
            (b"ProductName", b"corvane-dnslens"),
            (b"ProductVersion", f"{VERSION}.1".encode()),
        ])
        self.assertEqual(len(var_infos), 1)
        self.assertEqual([v.entry for v in var_infos[0].Var], [{b"Translation": "0x0000 0x0000"}])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    EXE = sys.argv.pop(1)
    unittest.main()
