"""A small PNG reader for the tests: chunks as they are in the file, and decoded 8-bit RGBA
pixels (the only kind the program's icons use)."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Png:
    def __init__(self, data):
        if not data.startswith(SIGNATURE):
            raise ValueError("no PNG signature")
        self.chunks = []  # (type, data), in file order
        pos = len(SIGNATURE)
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
            if len(body) != length or zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
                raise ValueError(f"damaged {kind!r} chunk at byte {pos}")
            self.chunks.append((kind.decode("ascii"), body))
            pos += 12 + length
        (self.width, self.height, self.bit_depth, self.colour_type, self.compression,
         self.filter_method, self.interlace) = struct.unpack(">IIBBBBB", self.chunks[0][1])

    def kinds(self):
        return [kind for kind, _ in self.chunks]

    def idat_sizes(self):
        return [len(body) for kind, body in self.chunks if kind == "IDAT"]

    def rgba_rows(self):
        """Rows of bytes, 4 per pixel, with the row filters undone."""
        if (self.bit_depth, self.colour_type, self.interlace) != (8, 6, 0):
            raise ValueError("only non-interlaced 8-bit RGBA is read here")
        raw = zlib.decompress(b"".join(body for kind, body in self.chunks if kind == "IDAT"))
        stride = self.width * 4
        if len(raw) != self.height * (stride + 1):
            raise ValueError("image data of the wrong length")
        rows, previous = [], bytes(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            row = _unfilter(raw[start], bytearray(raw[start + 1:start + 1 + stride]), previous)
            rows.append(bytes(row))
            previous = row
        return rows


def _unfilter(kind, row, up):
    for i in range(len(row)):
        a = row[i - 4] if i >= 4 else 0
        b = up[i]
        c = up[i - 4] if i >= 4 else 0
        if kind == 0:
            continue
        if kind == 1:
            predictor = a
        elif kind == 2:
            predictor = b
        elif kind == 3:
            predictor = (a + b) // 2
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predictor = a if pa <= pb and pa <= pc else b if pb <= pc else c
        else:
            raise ValueError(f"unknown row filter {kind}")
        row[i] = (row[i] + predictor) & 0xFF
    return row


def read(path):
    with open(path, "rb") as f:
        return Png(f.read())
