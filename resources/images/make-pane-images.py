#!/usr/bin/env python3
"""Draws the pictures of the wave and spectrum windows' panes as PNG files
(standard library only).

  paneIcons.png     43 pictures of 30 x 30 pixels side by side (1290 x 30):
                    the control panes' icons and buttons
  poolButtons.png   26 symbols of 16 x 15 pixels side by side, the normal
                    symbols in the first row, the disabled ones in the second

  make-pane-images.py            writes the files next to this script
  make-pane-images.py --check    exits 1 when a file differs from what it would write
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import drawing  # noqa: E402
from drawing import BLACK, WHITE, embossed, strip, write_or_check  # noqa: E402

GREY = (128, 128, 128, 255)
LIGHT = (200, 200, 200, 255)
DARK = (64, 64, 64, 255)
RED = (210, 30, 30, 255)
ORANGE = (240, 140, 20, 255)
YELLOW = (255, 220, 80, 255)
GREEN = (30, 150, 60, 255)
BLUE = (40, 80, 210, 255)
LIGHTBLUE = (150, 180, 255, 255)
PURPLE = (150, 40, 190, 255)
BROWN = (140, 90, 40, 255)
FACE = (228, 232, 246, 255)
FACE_ON = (255, 236, 150, 255)
EDGE = (110, 120, 170, 255)
EDGE_ON = (190, 120, 0, 255)

# A 3 x 5 pixel font for the few letters and digits on the buttons.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "011", "001", "111"],
    "4": ["101", "101", "111", "001", "001"],
    "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "8": ["111", "101", "111", "101", "111"],
    "L": ["100", "100", "100", "100", "111"],
    "R": ["110", "101", "110", "101", "101"],
    "M": ["101", "111", "111", "101", "101"],
    "+": ["000", "010", "111", "010", "000"],
    "/": ["001", "001", "010", "100", "100"],
}


class Canvas(drawing.Canvas):
    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, c):
        for i in range(8 * r):
            a = 2 * math.pi * i / (8 * r)
            self.put(round(cx + r * math.cos(a)), round(cy + r * math.sin(a)), c)

    def curve(self, f, x0, x1, c, width=1):
        prev = None
        for x in range(x0, x1 + 1):
            y = round(f(x))
            if prev is not None:
                self.line(x - 1, prev, x, y, c, width)
            prev = y

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            for row, bits in enumerate(GLYPHS[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.fill(x + col * scale, y + row * scale,
                                  x + col * scale + scale - 1, y + row * scale + scale - 1, c)
            x += 4 * scale


def greyed(c):
    if c[3] == 0:
        return c
    g = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
    g = 150 + g * 80 // 255
    return (g, g, g, c[3])


# ---- the 30 x 30 pictures --------------------------------------------------

def button(on=False):
    p = Canvas(30, 30)
    p.fill(1, 1, 28, 28, FACE_ON if on else FACE)
    p.frame(1, 1, 28, 28, EDGE_ON if on else EDGE)
    if on:
        p.frame(2, 2, 27, 27, EDGE_ON)
    return p


def wave(p, c, y0=15, amp=6, periods=2.0, x0=5, x1=24):
    p.curve(lambda x: y0 - amp * math.sin((x - x0) * 2 * math.pi * periods / (x1 - x0)), x0, x1, c, 2)


def pic_waveform():
    p = Canvas(30, 30)
    p.line(2, 15, 27, 15, GREY)
    p.curve(lambda x: 15 - 10 * math.sin(x / 2.2) * math.exp(-x / 25), 2, 27, BLUE, 2)
    return p


def pic_spectrum():
    p = Canvas(30, 30)
    for i, h in enumerate([6, 14, 22, 12, 18, 8, 15, 5, 10]):
        x = 3 + 3 * i
        p.fill(x, 27 - h, x + 1, 27, ORANGE if i % 2 else RED)
    p.line(2, 28, 27, 28, DARK)
    return p


def pic_wavelines():
    p = Canvas(30, 30)
    p.curve(lambda x: 9 + 3 * math.sin(x / 2.5), 2, 27, BLUE, 2)
    p.curve(lambda x: 20 + 4 * math.sin(x / 3.5 + 1), 2, 27, GREEN, 2)
    return p


def pic_midinotes():
    p = Canvas(30, 30)
    for x0, x1, y in [(2, 12, 6), (8, 22, 13), (15, 27, 20), (3, 9, 24)]:
        p.fill(x0, y, x1, y + 3, PURPLE)
        p.frame(x0, y, x1, y + 3, DARK)
    return p


def magnifier(p):
    p.ring(12, 12, 8, DARK)
    p.ring(12, 12, 7, DARK)
    p.line(18, 18, 26, 26, BROWN, 3)


def pic_timezoom():
    p = Canvas(30, 30)
    magnifier(p)
    p.line(7, 12, 17, 12, BLUE)
    p.line(7, 12, 9, 10, BLUE)
    p.line(7, 12, 9, 14, BLUE)
    p.line(17, 12, 15, 10, BLUE)
    p.line(17, 12, 15, 14, BLUE)
    return p


def pic_amplzoom():
    p = Canvas(30, 30)
    magnifier(p)
    p.line(12, 7, 12, 17, BLUE)
    p.line(12, 7, 10, 9, BLUE)
    p.line(12, 7, 14, 9, BLUE)
    p.line(12, 17, 10, 15, BLUE)
    p.line(12, 17, 14, 15, BLUE)
    return p


def speaker(p, x, c):
    p.fill(x, 11, x + 3, 18, c)
    p.line(x + 4, 11, x + 8, 6, c)
    p.line(x + 4, 18, x + 8, 23, c)
    p.line(x + 8, 6, x + 8, 23, c)


def pic_stereo():
    p = button()
    speaker(p, 4, RED)
    speaker(p, 16, BLUE)
    return p


def pic_tempo():
    p = button()
    p.line(9, 25, 13, 5, BROWN)
    p.line(20, 25, 16, 5, BROWN)
    p.line(13, 5, 16, 5, BROWN)
    p.line(9, 25, 20, 25, BROWN)
    p.line(15, 21, 21, 7, DARK, 2)
    p.disc(19, 11, 2, RED)
    return p


def pic_profiles():
    p = button()
    for i in range(3):
        x, y = 6 + 3 * i, 5 + 3 * i
        p.fill(x, y, x + 12, y + 15, WHITE)
        p.frame(x, y, x + 12, y + 15, DARK)
    p.line(15, 16, 23, 8, BLUE, 2)
    return p


def pic_stereofilter():
    p = button()
    p.line(5, 6, 24, 6, DARK)
    p.line(5, 6, 13, 16, DARK)
    p.line(24, 6, 16, 16, DARK)
    p.fill(13, 16, 16, 24, DARK)
    p.fill(8, 8, 21, 9, LIGHTBLUE)
    return p


def channel_content(p, mode, c):
    """What a channel-mode button shows, in colours that c maps."""
    if mode == "both":  # both channels separately (wave pane)
        wave(p, c(RED), y0=10, amp=4)
        wave(p, c(BLUE), y0=21, amp=4)
    elif mode == "lr":
        wave(p, c(RED), amp=7)
        wave(p, c(BLUE), amp=4, periods=1.5)
    elif mode == "mono":
        wave(p, c(PURPLE), amp=6)
        p.text(20, 21, "M", c(DARK))
    elif mode in ("l", "r"):
        col = RED if mode == "l" else BLUE
        wave(p, c(col), y0=12, amp=5)
        p.text(20, 21, "L" if mode == "l" else "R", c(DARK))
    elif mode == "isolate":
        p.fill(11, 5, 18, 25, c(LIGHTBLUE))
        wave(p, c(DARK), amp=6)
    elif mode == "suppress":
        wave(p, c(DARK), amp=6)
        p.fill(11, 5, 18, 25, c(FACE))
        p.line(11, 5, 18, 25, c(RED), 2)
        p.line(18, 5, 11, 25, c(RED), 2)


def channel_pictures(mode):
    normal = button()
    channel_content(normal, mode, lambda col: col)
    current = button(on=True)
    channel_content(current, mode, lambda col: col)
    disabled = button()
    disabled.fill(1, 1, 28, 28, greyed(FACE))
    disabled.frame(1, 1, 28, 28, LIGHT)
    channel_content(disabled, mode, greyed)
    return [normal, current, disabled]


def profile_pictures(k):
    out = []
    for on in (False, True):
        p = button(on)
        p.text(10, 8, str(k), RED if on else DARK, 3)
        out.append(p)
    return out


def pane_icons():
    pics = [pic_waveform(), pic_spectrum(), pic_wavelines(), pic_midinotes(), pic_timezoom(),
            pic_amplzoom(), pic_stereo(), pic_tempo(), pic_profiles(), pic_stereofilter()]
    for mode in ("both", "lr", "mono", "l", "r", "isolate", "suppress"):
        pics += channel_pictures(mode)
    for k in range(6):
        pics += profile_pictures(k)
    assert len(pics) == 43, len(pics)
    rows = []
    for y in range(30):
        line = []
        for p in pics:
            line.extend(p.px[y])
        rows.append(line)
    return rows


# ---- the 16 x 15 symbols of the switch strips and the tone panel -----------

def sym():
    return Canvas(16, 15)


def s_freqview():
    s = sym()
    for i, h in enumerate([4, 9, 13, 7, 11, 5, 8]):
        s.fill(1 + 2 * i, 14 - h, 1 + 2 * i, 14, RED if i % 2 else ORANGE)
    return s


def keyboard(s, x0, x1):
    s.fill(x0, 0, x1, 14, WHITE)
    s.frame(x0, 0, x1, 14, DARK)
    for y in range(2, 14, 3):
        s.line(x0, y, x1, y, GREY)
    for y in (1, 4, 10):
        s.fill(x0, y, x0 + (x1 - x0) // 2, y + 1, BLACK)


def s_toneview_keys():
    s = sym()
    keyboard(s, 0, 5)
    s.fill(7, 3, 14, 4, PURPLE)
    s.fill(9, 9, 15, 10, PURPLE)
    return s


def s_toneview_staff():
    s = sym()
    for y in range(2, 13, 2):
        if y != 12:
            s.line(0, y, 15, y, DARK)
    s.disc(5, 8, 1, BLACK)
    s.line(7, 8, 7, 1, BLACK)
    s.disc(11, 4, 1, BLACK)
    s.line(13, 4, 13, 0, BLACK)
    return s


def s_ampl():
    s = sym()
    s.line(0, 14, 15, 14, DARK)
    s.curve(lambda x: 13 - 11 * math.exp(-((x - 6) ** 2) / 8) - 5 * math.exp(-((x - 12) ** 2) / 3), 0, 15, BLUE)
    return s


def s_toneprops():
    s = sym()
    s.fill(1, 1, 14, 13, WHITE)
    s.frame(1, 1, 14, 13, DARK)
    for y in (4, 7, 10):
        s.line(3, y, 12, y, BLUE)
    s.fill(3, 3, 5, 5, RED)
    return s


def overtone_bars(s, col):
    for n in range(5):
        h = 12 - 2 * n
        s.fill(1 + 3 * n, 14 - h, 2 + 3 * n, 14, col)


def s_raw_overtones():
    s = sym()
    overtone_bars(s, GREY)
    return s


def s_carpet():
    s = sym()
    for y in range(0, 15, 3):
        for x in range(0, 16):
            if (x + y) % 5 < 3:
                s.put(x, y, ORANGE)
                s.put(x, y + 1, RED)
    return s


def s_tones():
    s = sym()
    s.fill(0, 3, 9, 5, PURPLE)
    s.fill(5, 9, 15, 11, PURPLE)
    s.frame(0, 3, 9, 5, DARK)
    s.frame(5, 9, 15, 11, DARK)
    return s


def s_zoom():
    s = sym()
    s.ring(6, 6, 5, DARK)
    s.line(10, 10, 15, 14, BROWN, 2)
    s.line(4, 6, 8, 6, BLUE)
    s.line(6, 4, 6, 8, BLUE)
    return s


def s_ampl_scale():
    s = sym()
    s.curve(lambda x: 7 - 5 * math.sin(x / 2.5), 0, 15, BLUE)
    s.line(13, 2, 13, 12, RED)
    s.line(13, 2, 11, 4, RED)
    s.line(13, 2, 15, 4, RED)
    return s


def s_smooth():
    s = sym()
    s.curve(lambda x: 7 + 4 * math.sin(x * 1.7), 0, 7, GREY)
    s.curve(lambda x: 7 + 3 * math.sin(x / 3), 8, 15, BLUE)
    return s


def s_fluct_scale():
    s = sym()
    s.curve(lambda x: 7 + 2 * math.sin(x * 1.2), 0, 7, GREY)
    s.curve(lambda x: 7 + 5 * math.sin(x * 1.2), 8, 15, BLUE)
    return s


def s_vibrato():
    s = sym()
    s.curve(lambda x: 7 + 4 * math.sin(x * 1.3), 0, 15, PURPLE)
    return s


def s_pitch_shift():
    s = sym()
    s.line(0, 11, 9, 11, GREY)
    s.line(4, 4, 15, 4, BLUE)
    s.line(6, 10, 6, 5, RED)
    s.line(6, 5, 4, 7, RED)
    s.line(6, 5, 8, 7, RED)
    return s


def s_trill():
    s = sym()
    for i in range(4):
        s.line(4 * i, 9, 4 * i + 2, 9, BLUE)
        s.line(4 * i + 2, 5, 4 * i + 3, 5, BLUE)
        s.line(4 * i + 2, 5, 4 * i + 2, 9, BLUE)
        s.line(4 * i + 4, 5, 4 * i + 4, 9, BLUE)
    return s


def s_tune():
    s = sym()
    s.fill(5, 0, 6, 9, GREY)
    s.fill(9, 0, 10, 9, GREY)
    s.fill(5, 8, 10, 10, GREY)
    s.fill(7, 10, 8, 14, DARK)
    return s


def s_freehand():
    s = sym()
    s.curve(lambda x: 10 - 6 * math.sin(x / 4) + (x % 3), 0, 11, BLUE)
    s.line(11, 4, 15, 0, BROWN, 2)
    return s


def s_freelines():
    s = sym()
    pts = [(0, 12), (4, 5), (8, 9), (12, 2), (15, 6)]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        s.line(x0, y0, x1, y1, BLUE)
    for x, y in pts:
        s.fill(x - 1, y - 1, x, y, RED)
    return s


def s_formant():
    s = sym()
    overtone_bars(s, GREY)
    s.curve(lambda x: 12 - 8 * math.exp(-((x - 7) ** 2) / 10), 0, 15, RED)
    return s


def s_take_over():
    s = sym()
    s.fill(0, 2, 5, 12, ORANGE)
    s.line(7, 7, 14, 7, DARK)
    s.line(14, 7, 11, 4, DARK)
    s.line(14, 7, 11, 10, DARK)
    return s


def s_midi_from_wave():
    s = sym()
    s.curve(lambda x: 4 + 2 * math.sin(x / 2), 0, 15, BLUE)
    s.fill(2, 10, 13, 12, PURPLE)
    s.line(7, 6, 7, 9, DARK)
    return s


def note_value(k):
    def make():
        s = sym()
        if k == 0:
            s.ring(7, 10, 3, BLACK)
            return s
        s.disc(6, 11, 2, BLACK if k > 1 else WHITE)
        if k == 1:
            s.ring(6, 11, 2, BLACK)
        s.line(8, 11, 8, 1, BLACK)
        for f in range(k - 2):
            s.line(8, 1 + 3 * f, 12, 4 + 3 * f, BLACK)
        return s
    return make


SYMBOLS = [s_freqview, s_toneview_keys, s_toneview_staff, s_ampl, s_toneprops, s_raw_overtones,
           s_carpet, s_tones, s_zoom, s_ampl_scale, s_smooth, s_fluct_scale, s_vibrato,
           s_pitch_shift, s_trill, s_tune, s_freehand, s_freelines, s_formant, s_take_over,
           s_midi_from_wave] + [note_value(k) for k in range(5)]


def disabled(s):
    """Grey and embossed: a white copy one pixel down-right under a grey shape."""
    return embossed(s, lambda p: p[3], GREY)


def pool_buttons():
    symbols = [m() for m in SYMBOLS]
    assert len(symbols) == 26, len(symbols)
    return strip(symbols, disabled)


FILES = {"paneIcons.png": pane_icons, "poolButtons.png": pool_buttons}


def main():
    return write_or_check(os.path.dirname(os.path.abspath(__file__)), FILES)


if __name__ == "__main__":
    sys.exit(main())
