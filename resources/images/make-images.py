#!/usr/bin/env python3
"""Draws the toolbar strips of the program as PNG files (standard library only).

A strip holds symbols of 16 x 15 pixels side by side: the normal symbols in
its first row, the disabled ones (grey, embossed) in its second.

  make-images.py            writes the files next to this script
  make-images.py --check    exits 1 when a file differs from what it would write
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from drawing import BLACK, CLEAR, WHITE, Canvas, embossed, strip, write_or_check  # noqa: E402

W, H = 16, 15
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)
YELLOW = (255, 216, 64, 255)
DARKYELLOW = (160, 120, 0, 255)
BLUE = (32, 64, 192, 255)
BROWN = (140, 90, 40, 255)
RED = (200, 0, 0, 255)


class Symbol(Canvas):
    def __init__(self):
        super().__init__(W, H)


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
    return embossed(s, lambda p: p[3] > 0 and sum(p[:3]) < 3 * 160, GREY)


# The main frame's standard toolbar: new, open, save, cut, copy, paste, print.
FILES = {
    "toolbar-main.png": [sym_new, sym_open, sym_save, sym_cut, sym_copy, sym_paste, sym_print],
}


def main():
    return write_or_check(os.path.dirname(os.path.abspath(__file__)),
                          {name: lambda makers=makers: strip([m() for m in makers], disabled)
                           for name, makers in FILES.items()})


if __name__ == "__main__":
    sys.exit(main())
