#!/usr/bin/env python3
"""Draws the toolbar strips of the program as PNG files (standard library only).

A strip holds symbols of 16 x 15 pixels side by side: the normal symbols in
its first row, the disabled ones (grey, embossed) in its second.

  make-images.py            writes the files next to this script
  make-images.py --check    exits 1 when a file differs from what it would write
"""
import os
import struct
import sys
import zlib

W, H = 16, 15
CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)
YELLOW = (255, 216, 64, 255)
DARKYELLOW = (160, 120, 0, 255)
BLUE = (32, 64, 192, 255)
BROWN = (140, 90, 40, 255)
RED = (200, 0, 0, 255)


class Symbol:
    def __init__(self):
        self.px = [[CLEAR] * W for _ in range(H)]

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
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

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def page(s, x0, y0, x1, y1):
    s.fill(x0, y0, x1, y1, WHITE)
    s.frame(x0, y0, x1, y1, BLACK)


def sym_new():
    s = Symbol()
    page(s, 3, 0, 12, 14)
    s.fill(10, 0, 12, 2, CLEAR)
    s.line(9, 0, 12, 3, BLACK)
    s.line(9, 0, 9, 3, BLACK)
    s.line(9, 3, 12, 3, BLACK)
    return s


def sym_open():
    s = Symbol()
    s.fill(1, 3, 6, 4, DARKYELLOW)
    s.fill(1, 5, 13, 13, YELLOW)
    s.frame(1, 5, 13, 13, DARKYELLOW)
    s.line(13, 2, 15, 4, BLACK)
    s.line(11, 1, 14, 1, BLACK)
    return s


def sym_save():
    s = Symbol()
    s.fill(1, 1, 14, 14, BLUE)
    s.frame(1, 1, 14, 14, BLACK)
    s.fill(4, 2, 11, 6, WHITE)
    s.fill(5, 10, 10, 13, LIGHT)
    s.fill(6, 11, 7, 12, BLACK)
    return s


def sym_cut():
    s = Symbol()
    s.line(4, 0, 10, 9, BLACK)
    s.line(11, 0, 5, 9, BLACK)
    for cx in (4, 11):
        s.frame(cx - 2, 9, cx + 2, 13, RED)
    return s


def sym_copy():
    s = Symbol()
    page(s, 1, 0, 9, 9)
    page(s, 6, 5, 14, 14)
    for y in (8, 10, 12):
        s.line(8, y, 12, y, GREY)
    return s


def sym_paste():
    s = Symbol()
    s.fill(1, 2, 12, 14, BROWN)
    s.frame(1, 2, 12, 14, BLACK)
    s.fill(4, 0, 9, 3, GREY)
    page(s, 7, 6, 15, 14)
    return s


def sym_print():
    s = Symbol()
    page(s, 4, 0, 11, 6)
    s.fill(0, 6, 15, 12, LIGHT)
    s.frame(0, 6, 15, 12, BLACK)
    s.put(13, 8, (0, 160, 0, 255))
    page(s, 3, 11, 12, 14)
    return s


def disabled(s):
    """Grey where the symbol is dark, with a white shadow one pixel down-right."""
    d = Symbol()
    ink = [[s.px[y][x][3] > 0 and sum(s.px[y][x][:3]) < 3 * 160 for x in range(W)]
           for y in range(H)]
    for y in range(H):
        for x in range(W):
            if ink[y][x]:
                d.put(x + 1, y + 1, WHITE)
    for y in range(H):
        for x in range(W):
            if ink[y][x]:
                d.put(x, y, GREY)
    return d


def strip(symbols):
    rows = []
    for row in (symbols, [disabled(s) for s in symbols]):
        for y in range(H):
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


# The main frame's standard toolbar: new, open, save, cut, copy, paste, print.
FILES = {
    "toolbar-main.png": [sym_new, sym_open, sym_save, sym_cut, sym_copy, sym_paste, sym_print],
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    check = "--check" in sys.argv
    bad = False
    for name, makers in FILES.items():
        data = png_bytes(strip([m() for m in makers]))
        path = os.path.join(here, name)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    print(f"{name} differs from its generator", file=sys.stderr)
                    bad = True
        else:
            with open(path, "wb") as f:
                f.write(data)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
