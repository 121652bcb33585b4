"""Drawing helpers shared by the image generators beside this file (standard
library only): a pixel canvas, symbol strips with their disabled row, PNG
encoding and the write-or-check run of a generator."""
import os
import struct
import sys
import zlib

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


class Canvas:
    def __init__(self, w, h, back=CLEAR):
        self.w, self.h = w, h
        self.px = [[back] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            for d in range(width):
                if abs(x1 - x0) >= abs(y1 - y0):
                    self.put(x, y + d, c)
                else:
                    self.put(x + d, y, c)


def embossed(s, ink, grey):
    """Grey where ink(pixel) holds, over a white copy one pixel down-right."""
    d = Canvas(s.w, s.h)
    for y in range(s.h):
        for x in range(s.w):
            if ink(s.px[y][x]):
                d.put(x + 1, y + 1, WHITE)
    for y in range(s.h):
        for x in range(s.w):
            if ink(s.px[y][x]):
                d.put(x, y, grey)
    return d


def strip(symbols, disabled):
    """The symbols side by side, the normal ones above their disabled forms."""
    rows = []
    for row in (symbols, [disabled(s) for s in symbols]):
        for y in range(row[0].h):
            line = []
            for s in row:
                line.extend(s.px[y])
            rows.append(line)
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for p in r for v in p) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_or_check(here, files):
    """files maps a file name to a function returning its pixel rows. Writes
    them into here, or with --check reports those that differ; returns the
    exit code."""
    check = "--check" in sys.argv
    bad = False
    for name, make in files.items():
        data = png_bytes(make())
        path = os.path.join(here, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print(f"{name} differs from its generator", file=sys.stderr)
                bad = True
        else:
            with open(path, "wb") as f:
                f.write(data)
    return 1 if bad else 0
