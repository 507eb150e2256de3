#!/usr/bin/env python3
"""Draws the application icon and writes it into assets/icons/: PNG files, a Windows icon
file and a scalable SVG.

The picture: a dark-blue rounded square on a transparent margin, with a cyan magnifying lens
over a small tree of three name nodes. It is drawn at 1024 pixels; the 512, 256 and 128 pixel
files are that drawing averaged down, and the smaller sizes a desktop's icon theme asks for
(64 pixels and below) are each drawn at their own size so their edges stay sharp. The SVG
draws the same shapes from the same numbers. Only the standard library is used, so the tool
runs anywhere Python does.

Usage: tools/make_icons.py [output-folder]
"""

import math
import struct
import sys
import zlib
from pathlib import Path

# Everything is laid out on a 1024-unit canvas.
CANVAS = 1024
IDAT_CHUNK = 32768

BODY_TOP = (0x14, 0x3A, 0x66)
BODY_BOTTOM = (0x0A, 0x22, 0x44)
GLASS = (0x18, 0x4C, 0x7E)
CYAN = (0x3F, 0xE0, 0xFF)
PALE_CYAN = (0xA8, 0xF2, 0xFF)

BODY_HALF = 400  # about 400/512 of the side
BODY_RADIUS = 176
LENS_CENTRE = (450, 440)
LENS_RADIUS = 208  # centre line of the ring
RING_HALF = 24
HANDLE = ((618, 608), (772, 762), 38)
ROOT_NODE = (450, 345)
LEAF_NODES = ((362, 520), (538, 520))
NODE_RADIUS = 38
LINK_HALF = 12
# Drawn at their own size rather than averaged down from the large drawing.
SMALL_SIZES = (64, 48, 32, 24, 22, 16)


def rounded_square(x, y, half, radius):
    """Signed distance to a square of half side `half` centred on the canvas."""
    c = CANVAS / 2
    qx = abs(x - c) - (half - radius)
    qy = abs(y - c) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def disc(x, y, centre, radius):
    return math.hypot(x - centre[0], y - centre[1]) - radius


def segment(x, y, a, b, half):
    """Signed distance to a capsule of half width `half` from a to b."""
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - half


def coverage(distance, pixel):
    """How much of a pixel of side `pixel` a shape at signed `distance` covers."""
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def over(dst, colour, alpha):
    """Composites a straight colour with `alpha` over a premultiplied pixel."""
    r, g, b, a = dst
    k = 1.0 - alpha
    return (colour[0] * alpha + r * k, colour[1] * alpha + g * k, colour[2] * alpha + b * k,
            alpha + a * k)


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def shade(x, y, pixel):
    """The premultiplied colour (0..255, alpha 0..1) at canvas point (x, y)."""
    body = coverage(rounded_square(x, y, BODY_HALF, BODY_RADIUS), pixel)
    if body == 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    t = (y - (CANVAS / 2 - BODY_HALF)) / (2 * BODY_HALF)
    px = over((0.0, 0.0, 0.0, 0.0), mix(BODY_TOP, BODY_BOTTOM, min(max(t, 0.0), 1.0)), body)
    centre_distance = disc(x, y, LENS_CENTRE, LENS_RADIUS)
    px = over(px, GLASS, coverage(centre_distance, pixel))
    links = min(segment(x, y, ROOT_NODE, leaf, LINK_HALF) for leaf in LEAF_NODES)
    px = over(px, PALE_CYAN, coverage(links, pixel))
    nodes = min(disc(x, y, n, NODE_RADIUS) for n in (ROOT_NODE,) + LEAF_NODES)
    px = over(px, PALE_CYAN, coverage(nodes, pixel))
    ring = abs(centre_distance) - RING_HALF
    handle = segment(x, y, HANDLE[0], HANDLE[1], HANDLE[2])
    return over(px, CYAN, coverage(min(ring, handle), pixel))


def draw(size):
    """Rows of premultiplied pixels for a square picture of `size` pixels."""
    pixel = CANVAS / size
    return [[shade((i + 0.5) * pixel, (j + 0.5) * pixel, pixel) for i in range(size)]
            for j in range(size)]


def shrink(rows, factor):
    """Averages factor x factor blocks of premultiplied pixels."""
    n = factor * factor
    out = []
    for j in range(0, len(rows), factor):
        block_rows = rows[j:j + factor]
        row = []
        for i in range(0, len(rows[0]), factor):
            total = [0.0, 0.0, 0.0, 0.0]
            for r in block_rows:
                for p in r[i:i + factor]:
                    for k in range(4):
                        total[k] += p[k]
            row.append(tuple(v / n for v in total))
        out.append(row)
    return out


def to_rgba_bytes(row):
    """Straight (not premultiplied) 8-bit RGBA."""
    out = bytearray()
    for r, g, b, a in row:
        if a <= 0.0:
            out += b"\0\0\0\0"
            continue
        out += bytes(min(255, round(v / a)) for v in (r, g, b))
        out.append(round(a * 255))
    return bytes(out)


def filtered(rows):
    """Each row prefixed by the filter (none, sub or up) whose bytes sum smallest."""
    out = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        sub = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 0xFF for i in range(len(row)))
        up = bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        candidates = [(0, row), (1, sub), (2, up)]
        kind, data = min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
        out.append(kind)
        out += data
        previous = row
    return bytes(out)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(rows):
    """An 8-bit RGBA PNG with only IHDR, IDAT (32,768 bytes each but the last) and IEND."""
    size = len(rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = zlib.compress(filtered([to_rgba_bytes(r) for r in rows]), 9)
    parts = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", header)]
    parts += [chunk(b"IDAT", data[i:i + IDAT_CHUNK]) for i in range(0, len(data), IDAT_CHUNK)]
    parts.append(chunk(b"IEND", b""))
    return b"".join(parts)


def ico(images):
    """An icon file of PNG images (size, bytes), as Windows Vista and later read them; the
    Windows installer and its uninstaller carry it."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = [], []
    for size, data in images:
        # A width or height byte of 0 means 256 pixels.
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data),
                                   offset))
        blobs.append(data)
        offset += len(data)
    return header + b"".join(entries) + b"".join(blobs)


def icons():
    """File name and bytes of every size the program, the icon theme and the installer use."""
    full = draw(CANVAS)
    pngs = {CANVAS: png(full)}
    for factor in (2, 4, 8):
        pngs[CANVAS // factor] = png(shrink(full, factor))
    for size in SMALL_SIZES:
        pngs[size] = png(draw(size))
    for size, data in pngs.items():
        yield f"icon-{size}.png", data
    yield "icon.ico", ico([(size, pngs[size]) for size in (48, 256)])
    yield "icon.svg", svg().encode()


def hex_colour(colour):
    return "#" + "".join(f"{v:02x}" for v in colour)


def svg():
    """The picture as SVG on the 1024-unit canvas: the same shapes, in the same order, as
    `shade` composes them."""
    top = CANVAS / 2 - BODY_HALF
    side = 2 * BODY_HALF
    link = f'stroke="{hex_colour(PALE_CYAN)}" stroke-width="{2 * LINK_HALF}" stroke-linecap="round"'
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
        f'viewBox="0 0 {CANVAS} {CANVAS}">',
        f'  <linearGradient id="body" x1="0" y1="{top:g}" x2="0" y2="{top + side:g}" '
        'gradientUnits="userSpaceOnUse">',
        f'    <stop offset="0" stop-color="{hex_colour(BODY_TOP)}"/>',
        f'    <stop offset="1" stop-color="{hex_colour(BODY_BOTTOM)}"/>',
        '  </linearGradient>',
        f'  <rect x="{top:g}" y="{top:g}" width="{side}" height="{side}" rx="{BODY_RADIUS}" '
        'fill="url(#body)"/>',
        f'  <circle cx="{LENS_CENTRE[0]}" cy="{LENS_CENTRE[1]}" r="{LENS_RADIUS}" '
        f'fill="{hex_colour(GLASS)}"/>',
    ]
    for leaf in LEAF_NODES:
        lines.append(f'  <line x1="{ROOT_NODE[0]}" y1="{ROOT_NODE[1]}" x2="{leaf[0]}" '
                     f'y2="{leaf[1]}" {link}/>')
    for node in (ROOT_NODE,) + LEAF_NODES:
        lines.append(f'  <circle cx="{node[0]}" cy="{node[1]}" r="{NODE_RADIUS}" '
                     f'fill="{hex_colour(PALE_CYAN)}"/>')
    (hx1, hy1), (hx2, hy2), handle_half = HANDLE
    lines += [
        f'  <circle cx="{LENS_CENTRE[0]}" cy="{LENS_CENTRE[1]}" r="{LENS_RADIUS}" fill="none" '
        f'stroke="{hex_colour(CYAN)}" stroke-width="{2 * RING_HALF}"/>',
        f'  <line x1="{hx1}" y1="{hy1}" x2="{hx2}" y2="{hy2}" stroke="{hex_colour(CYAN)}" '
        f'stroke-width="{2 * handle_half}" stroke-linecap="round"/>',
        '</svg>',
    ]
    return "\n".join(lines) + "\n"


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parents[1] / "assets" /
                  "icons")
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in icons():
        (folder / name).write_bytes(data)
        print(f"{folder / name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
