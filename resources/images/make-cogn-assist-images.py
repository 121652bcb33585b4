#!/usr/bin/env python3
"""Draws the pictures of the tone-cognition assistant's pages as PNG files
(standard library only): pitch ranges on a keyboard, the beats of the bass's
areas, the harmony areas and rhythm of an accompaniment, and chords on a
staff, each as the example songs need them.

  make-cogn-assist-images.py            writes the files next to this script
  make-cogn-assist-images.py --check    exits 1 when a file differs from what it would write
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import drawing  # noqa: E402
from drawing import BLACK, WHITE, write_or_check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BACK = (234, 242, 251, 255)
GREY = (128, 128, 128, 255)
LIGHT = (200, 200, 200, 255)
BLUE = (32, 64, 192, 255)
PALE_BLUE = (170, 190, 240, 255)
GREEN = (40, 160, 60, 255)
RED = (200, 30, 30, 255)
ORANGE = (235, 150, 40, 255)

BLACK_KEYS = {1, 3, 6, 8, 10}


class C(drawing.Canvas):
    def __init__(self, w, h):
        super().__init__(w, h, BACK)


def keyboard(lo, hi, first=24, last=96):
    """A keyboard from MIDI `first` to `last` with the range lo..hi marked."""
    w = 3
    c = C((last - first + 1) * w + 6, 40)
    for p in range(first, last + 1):
        x = 3 + (p - first) * w
        black = p % 12 in BLACK_KEYS
        c.fill(x, 14, x + w - 1, 36, BLACK if black else WHITE)
        if p % 12 == 0:
            c.line(x, 14, x, 38, GREY)
    c.frame(2, 13, 3 + (last - first + 1) * w, 37, BLACK)
    x0, x1 = 3 + (lo - first) * w, 3 + (hi - first) * w + w - 1
    c.fill(x0, 4, x1, 9, BLUE)
    for x in (x0, x1):
        c.fill(x - 1, 2, x + 1, 11, RED)
    return c


def beat_strips(bars, beats, changes, reattacks):
    """The bass's two areas over `bars` bars: allowed tone changes (green)
    above, forced re-attacks (orange) below, one cell per beat."""
    cell = 14
    w = bars * beats * cell + 6
    c = C(w, 44)
    for row, marked, colour in ((0, changes, GREEN), (1, reattacks, ORANGE)):
        y0 = 4 + row * 20
        for bar in range(bars):
            for b in range(beats):
                x = 3 + (bar * beats + b) * cell
                c.fill(x, y0, x + cell - 1, y0 + 15, colour if b + 1 in marked else WHITE)
                c.frame(x, y0, x + cell - 1, y0 + 15, GREY)
            xb = 3 + bar * beats * cell
            c.line(xb, y0 - 2, xb, y0 + 17, BLACK, 2)
        c.line(w - 3, y0 - 2, w - 3, y0 + 17, BLACK, 2)
    return c


def one_strip(bars, beats, marked, colour):
    cell = 14
    c = C(bars * beats * cell + 6, 24)
    for bar in range(bars):
        for b in range(beats):
            x = 3 + (bar * beats + b) * cell
            c.fill(x, 4, x + cell - 1, 19, colour if b + 1 in marked else WHITE)
            c.frame(x, 4, x + cell - 1, 19, GREY)
        c.line(3 + bar * beats * cell, 2, 3 + bar * beats * cell, 21, BLACK, 2)
    c.line(c.w - 3, 2, c.w - 3, 21, BLACK, 2)
    return c


def accompaniment(bars, beats, hits, held):
    """Harmony areas (one per bar) above the rhythm: a hit at each beat of
    `hits`, its bar drawn as long as it is held (beats)."""
    cell = 14
    w = bars * beats * cell + 6
    c = C(w, 56)
    for bar in range(bars):
        x0 = 3 + bar * beats * cell
        x1 = x0 + beats * cell - 1
        c.fill(x0 + 1, 4, x1 - 1, 15, PALE_BLUE)
        c.frame(x0 + 1, 4, x1 - 1, 15, BLUE)
        c.fill(x0, 20, x1, 52, WHITE)
        for b in range(beats):
            c.line(x0 + b * cell, 20, x0 + b * cell, 52, LIGHT)
        for h in hits:
            xs = x0 + (h - 1) * cell + 2
            c.fill(xs, 28, min(xs + held * cell - 5, x1 - 2), 36, GREEN)
            c.fill(xs, 26, xs + 1, 38, BLACK)
        c.line(x0, 18, x0, 53, BLACK, 2)
    c.line(w - 3, 18, w - 3, 53, BLACK, 2)
    return c


def staff_chords(bars, per_bar, dotted):
    """Chords on a staff: `per_bar` chords per bar, dotted or plain half notes."""
    bar_w = 44
    c = C(bars * bar_w + 12, 60)
    c.fill(0, 0, c.w - 1, c.h - 1, WHITE)
    for i in range(5):
        c.line(4, 14 + i * 7, c.w - 5, 14 + i * 7, GREY)
    for bar in range(bars + 1):
        x = 6 + bar * bar_w
        c.line(x, 14, x, 42, BLACK)
    steps = [0, 2, 1, 3, 0, 2]
    for bar in range(bars):
        for k in range(per_bar):
            x = 6 + bar * bar_w + 8 + k * (bar_w // per_bar)
            base = 38 - steps[(bar + k) % len(steps)] * 3
            for n in range(3):
                y = base - n * 7
                c.frame(x, y - 2, x + 5, y + 2, BLACK)
            c.line(x + 5, base - 14 - 18, x + 5, base + 1, BLACK)
            if dotted:
                c.fill(x + 8, base - 1, x + 9, base, BLACK)
    return c


FILES = {
    "ImageToneCognAssistBass0.png": lambda: beat_strips(2, 4, {1, 3}, {1}).px,
    "ImageToneCognAssistQs0Mel0.png": lambda: keyboard(66, 79).px,
    "ImageToneCognAssistQs0Bass0.png": lambda: one_strip(2, 4, {1, 3}, GREEN).px,
    "ImageToneCognAssistQs0Bass1.png": lambda: one_strip(2, 4, {1, 3}, ORANGE).px,
    "ImageToneCognAssistQs0Bass2.png": lambda: keyboard(36, 50).px,
    "ImageToneCognAssistQs0Acc0.png": lambda: accompaniment(2, 4, (1, 3), 2).px,
    "ImageToneCognAssistQs1Bass0.png": lambda: beat_strips(2, 3, {1}, {1}).px,
    "ImageToneCognAssistQs1Acc0.png": lambda: accompaniment(3, 3, (1,), 3).px,
    "ImageToneCognAssistQs1Acc1.png": lambda: staff_chords(4, 1, True).px,
}


def main():
    return write_or_check(HERE, FILES)


if __name__ == "__main__":
    sys.exit(main())
