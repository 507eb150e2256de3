#!/usr/bin/python3
"""The committed icons: their PNG structure, their picture's margin and body, and that the
generator in tools/ still draws them."""

import importlib.util
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import png_reader

REPO = Path(__file__).resolve().parents[2]
ICONS = REPO / "assets" / "icons"
SIZES = (1024, 512, 256, 128, 64, 48, 32, 24, 22, 16)
IDAT_CHUNK = 32768


def load_generator():
    spec = importlib.util.spec_from_file_location("make_icons", REPO / "tools" / "make_icons.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class IconFiles(unittest.TestCase):
    def test_structure(self):
        for size in SIZES:
            with self.subTest(size=size):
                png = png_reader.read(ICONS / f"icon-{size}.png")
                self.assertEqual((png.width, png.height), (size, size))
                self.assertEqual((png.bit_depth, png.colour_type, png.compression,
                                  png.filter_method, png.interlace), (8, 6, 0, 0, 0))
                kinds = png.kinds()
                self.assertEqual(kinds[0], "IHDR")
                self.assertEqual(kinds[-1], "IEND")
                self.assertEqual(set(kinds[1:-1]), {"IDAT"}, "only image data between")
                sizes = png.idat_sizes()
                self.assertTrue(all(n == IDAT_CHUNK for n in sizes[:-1]), sizes)
                self.assertTrue(0 < sizes[-1] <= IDAT_CHUNK, sizes)

    def test_picture_sits_on_a_transparent_margin(self):
        for size in (512, 48, 16):
            with self.subTest(size=size):
                rows = png_reader.read(ICONS / f"icon-{size}.png").rgba_rows()
                alpha = lambda x, y: rows[y][x * 4 + 3]
                edge = size - 1
                for x, y in ((0, 0), (edge, 0), (0, edge), (edge, edge), (size // 2, 0),
                             (0, size // 2)):
                    self.assertEqual(alpha(x, y), 0, (x, y))
                # The square spans about 400/512 of the side: opaque just inside its edges.
                inside = round(size * 60 / 512)
                for x, y in ((size // 2, inside), (inside, size // 2),
                             (size // 2, size - 1 - inside)):
                    self.assertEqual(alpha(x, y), 255, (x, y))
                    r, g, b, _ = rows[y][x * 4:x * 4 + 4]
                    self.assertTrue(b > r and b > 0x30 and r < 0x30, "dark blue body")

    def test_generator_draws_the_committed_picture(self):
        # The small files are drawn directly and quickly; comparing pixels, not bytes, keeps
        # the test independent of the zlib version.
        generator = load_generator()
        for size in generator.SMALL_SIZES:
            with self.subTest(size=size):
                drawn = png_reader.Png(generator.png(generator.draw(size))).rgba_rows()
                committed = png_reader.read(ICONS / f"icon-{size}.png").rgba_rows()
                self.assertEqual(drawn, committed)
        self.assertEqual(generator.svg(), (ICONS / "icon.svg").read_text(encoding="utf-8"))

    def test_scalable_drawing_is_well_formed_svg(self):
        svg = ElementTree.parse(ICONS / "icon.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(svg.get("viewBox"), "0 0 1024 1024", "the canvas the PNGs are drawn on")


if __name__ == "__main__":
    unittest.main()
