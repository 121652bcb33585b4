#!/usr/bin/env python3
"""Draws the assistant's pictures as PNG files (standard library only): its
logo and one picture per script of the new-project dialog.

  make-assistant-images.py            writes the files next to this script
  make-assistant-images.py --check    exits 1 when a file differs from what it would write
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import drawing  # noqa: E402
from drawing import BLACK, WHITE, write_or_check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (32, 64, 192, 255)
LIGHTBLUE = (200, 215, 245, 255)
ORANGE = (230, 130, 20, 255)
GREEN = (40, 150, 60, 255)
GREY = (110, 110, 110, 255)


class Canvas(drawing.Canvas):
    """Takes coordinates that need not be whole."""

    def put(self, x, y, c):
        super().put(int(round(x)), int(round(y)), c)

    def disc(self, cx, cy, rx, ry, c):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            for x in range(int(cx - rx), int(cx + rx) + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                    self.put(x, y, c)


def note(c, x, y, colour, flag=False):
    """A filled note head at (x, y) with its stem upwards."""
    c.disc(x, y, 3.5, 2.6, colour)
    c.line(x + 3, y - 15, x + 3, y, colour)
    if flag:
        c.line(x + 3, y - 15, x + 8, y - 9, colour)


def staff(c, x0, x1, top, gap, colour=GREY):
    for i in range(5):
        c.line(x0, top + i * gap, x1, top + i * gap, colour)


def assist():
    """The logo: a blue badge with a white signpost arrow."""
    c = Canvas(64, 64)
    c.disc(31.5, 31.5, 30, 30, BLUE)
    c.disc(31.5, 31.5, 26, 26, LIGHTBLUE)
    c.disc(31.5, 31.5, 23, 23, BLUE)
    c.fill(29, 14, 33, 50, WHITE)
    c.fill(18, 18, 42, 26, WHITE)
    for i in range(6):
        c.line(42 + i, 18 + i, 42 + i, 26 - i, WHITE)
    c.fill(22, 30, 44, 37, WHITE)
    for i in range(5):
        c.line(21 - i, 30 + i, 21 - i, 37 - i, WHITE)
    return c


def tone_cognition():
    """Holistic recognition: a sound wave turning into notes."""
    c = Canvas(56, 48)
    for x in range(0, 22):
        c.put(x, 24 + 9 * math.sin(x / 2.2) * math.exp(-x / 30), ORANGE)
        c.put(x, 25 + 9 * math.sin(x / 2.2) * math.exp(-x / 30), ORANGE)
    c.line(20, 24, 26, 24, BLACK)
    c.line(24, 21, 27, 24, BLACK)
    c.line(24, 27, 27, 24, BLACK)
    staff(c, 29, 55, 14, 5)
    note(c, 34, 34, BLACK)
    note(c, 42, 29, BLACK)
    note(c, 50, 24, BLACK, flag=True)
    return c


def wave_editing():
    """Wave editing: a wave with a pencil reshaping it."""
    c = Canvas(56, 48)
    c.line(0, 24, 55, 24, LIGHTBLUE)
    for x in range(56):
        amp = 14 if 18 <= x <= 36 else 7
        y = 24 - amp * math.sin(x / 3.0)
        c.put(x, y, BLUE)
        c.put(x, y + 1, BLUE)
    for i in range(14):
        c.line(38 + i, 2 + i, 44 + i, 2 + i - 5, ORANGE)
    c.line(36, 4, 38, 2, BLACK, 2)
    return c


def midi_recognition():
    """MIDI recognition: a keyboard with one pressed key."""
    c = Canvas(56, 48)
    c.fill(2, 10, 53, 40, WHITE)
    c.frame(2, 10, 53, 40, BLACK)
    for i in range(1, 7):
        c.line(2 + i * 51 / 7, 10, 2 + i * 51 / 7, 40, BLACK)
    c.fill(3 + 2 * 51 // 7 + 1, 11, 2 + 3 * 51 // 7 - 1, 39, GREEN)
    for k in (1, 2, 4, 5, 6):
        x = 2 + k * 51 / 7
        c.fill(int(x - 3), 10, int(x + 3), 28, BLACK)
    return c


def note_recognition():
    """Note recognition: one note on a staff, found tone by tone."""
    c = Canvas(56, 48)
    staff(c, 2, 53, 12, 6)
    note(c, 16, 36, BLACK)
    note(c, 30, 30, BLACK, flag=True)
    c.frame(24, 8, 38, 40, ORANGE)
    note(c, 44, 21, BLACK)
    return c


def arc(c, cx, cy, rx, ry, a0, a1, colour, width=2):
    """An elliptic arc from angle a0 to a1 (degrees, 0 right, counter-clockwise)."""
    steps = int(abs(a1 - a0) * max(rx, ry) / 20) + 8
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        for w in range(width):
            c.put(cx + (rx - w * 0.7) * math.cos(a), cy - (ry - w * 0.7) * math.sin(a), colour)


def ear():
    """The overtone demo's ear: an ear listening to sound waves."""
    skin = (240, 200, 160, 255)
    shade = (190, 130, 90, 255)
    c = Canvas(64, 64)
    c.disc(38, 28, 16, 22, skin)
    c.disc(33, 46, 8, 10, skin)
    arc(c, 38, 28, 16, 22, -20, 200, shade, 3)
    arc(c, 38, 28, 9, 13, 0, 200, shade, 2)
    arc(c, 36, 33, 4, 5, 90, 300, shade, 2)
    c.line(22, 31, 27, 50, shade, 2)
    for i, r in enumerate((6, 11, 16)):
        arc(c, 14, 30, r * 0.6, r, 120, 240, BLUE if i % 2 == 0 else LIGHTBLUE, 2)
    return c


FILES = {
    "ImageEar.png": ear,
    "ImageAssist.png": assist,
    "ImageToneCogn.png": tone_cognition,
    "ImageWaveMod.png": wave_editing,
    "ImageMidiRecog.png": midi_recognition,
    "ImageNoteRecog.png": note_recognition,
}


def main():
    return write_or_check(HERE, {name: lambda maker=maker: maker().px for name, maker in FILES.items()})


if __name__ == "__main__":
    sys.exit(main())
