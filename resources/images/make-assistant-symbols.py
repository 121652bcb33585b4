#!/usr/bin/env python3
"""Draws the assistant step window's images as PNG files (standard library
only): the strip of its 32 command buttons, the metronome/tempo-curve icon
and the pictures of its pages.

  make-assistant-symbols.py            writes the files next to this script
  make-assistant-symbols.py --check    exits 1 when a file differs from what it would write
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import drawing  # noqa: E402
from drawing import BLACK, CLEAR, WHITE, embossed, strip, write_or_check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 16, 15
BLUE = (32, 64, 192, 255)
RED = (200, 0, 0, 255)
GREEN = (30, 150, 50, 255)
ORANGE = (230, 130, 20, 255)
GREY = (128, 128, 128, 255)
LIGHT = (200, 215, 245, 255)
YELLOW = (250, 210, 0, 255)


class S(drawing.Canvas):
    def __init__(self, w=W, h=H, back=CLEAR):
        super().__init__(w, h, back)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def tri(self, x0, y0, h, c):
        """A play triangle pointing right, h pixels high."""
        for i in range(h // 2 + 1):
            self.line(x0 + i, y0 + i, x0 + i, y0 + h - 1 - i, c)


def note(s, x, y, c=BLACK, flag=False):
    s.fill(x, y, x + 2, y + 1, c)
    s.line(x + 2, y - 6, x + 2, y, c)
    if flag:
        s.line(x + 2, y - 6, x + 5, y - 3, c)


def staff(s, x0=0, x1=15, top=3, gap=2, c=GREY):
    for i in range(5):
        s.line(x0, top + i * gap, x1, top + i * gap, c)


def keyboard(s, x0=0, x1=15, y0=2, y1=13):
    s.fill(x0, y0, x1, y1, WHITE)
    s.frame(x0, y0, x1, y1, BLACK)
    for x in range(x0 + 3, x1, 3):
        s.line(x, y0, x, y1, BLACK)
        s.fill(x - 1, y0, x, y0 + 6, BLACK)


def wave(s, x0=0, x1=15, mid=7, amp=5, c=BLUE):
    for x in range(x0, x1 + 1):
        s.put(x, round(mid - amp * math.sin((x - x0) / 1.6)), c)


def speaker(s, x=0, y=4, c=BLACK):
    s.fill(x, y + 2, x + 2, y + 5, c)
    for i in range(3):
        s.line(x + 3 + i, y + 2 - i, x + 3 + i, y + 5 + i, c)


def bars(s, xs, c=BLACK):
    for x in xs:
        s.line(x, 0, x, 14, c)


def sym1():  # tone view with keyboard
    s = S()
    keyboard(s)
    return s


def sym2():  # tone view with staff
    s = S()
    staff(s)
    note(s, 4, 9)
    note(s, 10, 5)
    return s


def sym3():  # note display: a note with a gear-like frame
    s = S()
    s.frame(0, 0, 15, 14, BLUE)
    note(s, 6, 10, BLACK, flag=True)
    return s


def sym4():  # play from the start
    s = S()
    s.fill(2, 2, 3, 12, BLACK)
    s.tri(5, 2, 11, GREEN)
    return s


def sym5():  # play from the play cursor
    s = S()
    s.line(3, 0, 3, 14, RED)
    s.tri(6, 2, 11, GREEN)
    return s


def sym6():  # play the range in a loop
    s = S()
    s.frame(1, 3, 14, 12, BLUE)
    s.fill(5, 1, 6, 5, CLEAR)
    s.tri(5, 0, 7, BLUE)
    s.tri(5, 5, 6, GREEN)
    return s


def sym7():  # stop
    s = S()
    s.fill(3, 2, 12, 11, BLACK)
    return s


def sym8():  # freeze / continue
    s = S()
    s.fill(3, 2, 5, 12, BLUE)
    s.fill(10, 2, 12, 12, BLUE)
    return s


def sym9():  # the lower pane shown or hidden
    s = S()
    s.fill(0, 0, 15, 14, WHITE)
    s.frame(0, 0, 15, 14, BLACK)
    s.line(0, 9, 15, 9, BLACK)
    keyboard(s, 1, 14, 10, 13)
    return s


def sym10():  # wave pool from the spectrum
    s = S()
    s.fill(0, 0, 6, 14, ORANGE)
    s.line(7, 7, 9, 7, BLACK)
    wave(s, 9, 15, 7, 4)
    return s


def sym11():  # wave pool from the marked range
    s = S()
    s.fill(0, 0, 6, 14, LIGHT)
    s.fill(2, 3, 4, 11, ORANGE)
    wave(s, 9, 15, 7, 4)
    s.line(7, 7, 9, 7, BLACK)
    return s


def sym12():  # tap bar lines
    s = S()
    bars(s, [1, 8, 15])
    s.disc(5, 10, 2, ORANGE)
    s.line(5, 3, 5, 8, ORANGE)
    return s


def sym13():  # tone by tone recognition
    s = S()
    wave(s, 0, 6, 7, 4, ORANGE)
    s.line(7, 7, 9, 7, BLACK)
    note(s, 11, 10)
    return s


def sym14():  # sound: spectrum (wave)
    s = S()
    speaker(s)
    wave(s, 9, 15, 7, 4, ORANGE)
    return s


def sym15():  # sound: tones (midi)
    s = S()
    speaker(s)
    note(s, 10, 10, BLUE)
    return s


def sym16():  # sound: spectrum + tones
    s = S()
    speaker(s)
    wave(s, 8, 11, 7, 3, ORANGE)
    note(s, 12, 10, BLUE)
    return s


def sym17():  # quantise the note starts
    s = S()
    for x in (1, 5, 9, 13):
        s.line(x, 11, x, 14, GREY)
    for x, y in ((1, 4), (5, 7), (9, 3)):
        s.fill(x, y, x + 3, y + 1, BLUE)
    return s


def sym18():  # midi export
    s = S()
    s.fill(1, 1, 10, 13, WHITE)
    s.frame(1, 1, 10, 13, BLACK)
    note(s, 3, 10, BLUE)
    s.line(9, 7, 15, 7, GREEN)
    s.line(13, 5, 15, 7, GREEN)
    s.line(13, 9, 15, 7, GREEN)
    return s


def sym19():  # voices
    s = S()
    s.fill(1, 2, 14, 4, RED)
    s.fill(1, 6, 14, 8, GREEN)
    s.fill(1, 10, 14, 12, BLUE)
    return s


def sym20():  # detect voices
    s = S()
    note(s, 1, 12, RED)
    note(s, 6, 8, GREEN)
    note(s, 11, 4, BLUE)
    return s


def sym21():  # mark tones in the range
    s = S()
    s.fill(0, 0, 15, 14, LIGHT)
    s.fill(2, 4, 7, 5, BLACK)
    s.fill(8, 9, 13, 10, BLACK)
    return s


def sym22():  # mark voices
    s = S()
    s.fill(0, 0, 15, 14, LIGHT)
    s.fill(2, 4, 7, 5, RED)
    s.fill(8, 9, 13, 10, RED)
    return s


def sym23():  # midi: quantised lengths
    s = S()
    for x in (0, 5, 10, 15):
        s.line(x, 12, x, 14, GREY)
    s.fill(0, 3, 4, 4, BLUE)
    s.fill(5, 7, 14, 8, BLUE)
    return s


def sym24():  # midi: uniform volume
    s = S()
    speaker(s)
    for x in (10, 12, 14):
        s.line(x, 4, x, 12, GREEN)
    return s


def sym25():  # note export
    s = S()
    s.fill(1, 1, 10, 13, WHITE)
    s.frame(1, 1, 10, 13, BLACK)
    staff(s, 2, 9, 4, 2)
    s.line(9, 7, 15, 7, GREEN)
    s.line(13, 5, 15, 7, GREEN)
    s.line(13, 9, 15, 7, GREEN)
    return s


def sym26():  # zoom sliders
    s = S()
    s.line(0, 4, 15, 4, GREY)
    s.fill(9, 2, 11, 6, BLUE)
    s.line(0, 11, 15, 11, GREY)
    s.fill(4, 9, 6, 13, BLUE)
    return s


def sym27():  # spectrum properties
    s = S()
    s.fill(1, 1, 14, 13, WHITE)
    s.frame(1, 1, 14, 13, BLACK)
    for y in (4, 7, 10):
        s.line(3, y, 12, y, GREY)
    s.fill(3, 3, 4, 4, BLUE)
    return s


def sym28():  # delete bar lines in the range
    s = S()
    bars(s, [3, 12], GREY)
    s.line(2, 2, 13, 12, RED, 2)
    s.line(13, 2, 2, 12, RED, 2)
    return s


def sym29():  # holistic recognition
    s = S()
    wave(s, 0, 5, 7, 4, ORANGE)
    s.line(6, 7, 7, 7, BLACK)
    note(s, 8, 12, RED)
    note(s, 11, 8, GREEN)
    return s


def sym30():  # sound: tones (midi + wave)
    s = S()
    speaker(s)
    note(s, 8, 10, BLUE)
    wave(s, 12, 15, 6, 3, ORANGE)
    return s


def sym31():  # wave pool from the recognised tones
    s = S()
    note(s, 0, 10)
    s.line(5, 7, 8, 7, BLACK)
    wave(s, 9, 15, 7, 4)
    return s


def sym32():  # automatic bar lines
    s = S()
    bars(s, [1, 6, 11], BLUE)
    s.disc(13, 3, 2, YELLOW)
    s.line(13, 6, 13, 14, YELLOW)
    return s


SYMBOLS = [globals()[f"sym{n}"] for n in range(1, 33)]


def disabled(s):
    return embossed(s, lambda p: p[3] > 0 and sum(p[:3]) < 3 * 200, GREY)


def metronome_tempo_curve():
    """Icon of the push button that checks bar lines: a metronome and a curve."""
    s = S(32, 32)
    for i in range(22):
        s.line(4 + i // 3, 28 - i, 18 - i // 3, 28 - i, (150, 90, 40, 255))
    s.fill(2, 28, 20, 30, (100, 60, 30, 255))
    s.line(11, 26, 16, 6, BLACK, 2)
    s.fill(13, 14, 16, 16, YELLOW)
    for x in range(18, 32):
        s.put(x, round(14 - 6 * math.sin((x - 18) / 3.0)), RED)
        s.put(x, round(15 - 6 * math.sin((x - 18) / 3.0)), RED)
    return s


def bar_picture():
    """Two fixed bar lines around one bar of notes, the automatic ones dashed."""
    s = S(160, 64, WHITE)
    for i in range(5):
        s.line(4, 14 + i * 6, 155, 14 + i * 6, GREY)
    for x in (20, 70):
        s.fill(x, 4, x + 1, 48, RED)
    for x in (120,):
        for y in range(4, 49, 4):
            s.line(x, y, x, y + 1, BLUE)
    for k, x in enumerate((30, 42, 54, 80, 92, 104, 130, 142)):
        y = 38 - (k % 4) * 3
        s.fill(x, y, x + 4, y + 2, BLACK)
        s.line(x + 4, y - 14, x + 4, y, BLACK)
    s.fill(4, 54, 155, 60, LIGHT)
    for x in (20, 70):
        s.fill(x - 2, 54, x + 2, 60, RED)
    return s


def profile_switch_picture():
    """The profile switch: profile 1 red, the target profiles green."""
    s = S(120, 40, WHITE)
    s.frame(0, 0, 119, 39, BLACK)
    for i in range(5):
        x = 6 + i * 23
        s.fill(x, 8, x + 18, 30, RED if i == 0 else GREEN)
        s.frame(x, 8, x + 18, 30, BLACK)
        for d in range(i + 1):
            s.line(x + 4 + d * 3, 14, x + 4 + d * 3, 24, WHITE)
    return s


def tone_picture():
    """A wave line of one tone with its edges and a bent pitch."""
    s = S(140, 60, WHITE)
    for x in range(10, 130):
        y = 30 - (8 * math.sin((x - 10) / 40.0 * math.pi) if 50 < x < 110 else 0)
        s.fill(x, round(y) - 2, x, round(y) + 2, ORANGE)
    for x in (10, 129):
        s.line(x, 20, x, 40, BLACK, 2)
    for x in range(10, 130, 6):
        s.put(x, 46, GREY)
    return s


FILES = {
    "poolButtonsAssist.png": lambda: strip([m() for m in SYMBOLS], disabled),
    "buttonMetrTempoCurve.png": lambda: metronome_tempo_curve().px,
    "ImageAssistBar.png": lambda: bar_picture().px,
    "ImageAssistProfileSwitch.png": lambda: profile_switch_picture().px,
    "ImageAssistTone.png": lambda: tone_picture().px,
}


def main():
    return write_or_check(HERE, FILES)


if __name__ == "__main__":
    sys.exit(main())
