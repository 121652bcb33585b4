#!/usr/bin/python3
"""Builds the music font "quintor3" (quintor3.otf) from outlines drawn here.

Units: 1000 per em, and the em is the height of a five-line staff, so the
lines lie 250 units apart and one staff position (line or space) is 125.
The baseline (y = 0) is the reference of every glyph: the middle line for
note heads, notes, rests, accidentals, dots and the triplet figure; the G
line for the treble clef, the C line for the C clef, the F line for the bass
clef; the stem's end for flags (x = 0 at the stem).

Usage: make-quintor3.py [output path]   (default: quintor3.otf beside it)
       make-quintor3.py --check PATH    (exit 1 unless PATH is what it builds)
"""
import io
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

L = 250.0   # line distance
P = 125.0   # staff position


# ---- outline helpers: every shape is a list of closed polygons ------------

def area(poly):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1])) / 2


def oriented(poly, ccw=True):
    return poly if (area(poly) > 0) == ccw else poly[::-1]


def ellipse(cx, cy, rx, ry, tilt=0.0, n=48, ccw=True):
    c, s = math.cos(tilt), math.sin(tilt)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        x, y = rx * math.cos(a), ry * math.sin(a)
        pts.append((cx + x * c - y * s, cy + x * s + y * c))
    return oriented(pts, ccw)


def rect(x0, y0, x1, y1):
    return oriented([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def quad(points):
    return oriented(list(points))


def catmull(points, n=12):
    """A smooth curve through the points."""
    pts = [points[0]] + list(points) + [points[-1]]
    out = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for k in range(n):
            t = k / n
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t +
                                    (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2 +
                                    (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3)
                             for j in range(2)))
    out.append(points[-1])
    return out


def stroke(centre, widths):
    """A ribbon around a centre line; widths are given at the start and end
    (linear between) or as a function of the fraction along the line."""
    n = len(centre)
    width = widths if callable(widths) else (lambda f: widths[0] + (widths[1] - widths[0]) * f)
    left, right = [], []
    for i, (x, y) in enumerate(centre):
        a = centre[max(i - 1, 0)]
        b = centre[min(i + 1, n - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        d = math.hypot(dx, dy) or 1.0
        h = width(i / (n - 1)) / 2
        nx, ny = -dy / d * h, dx / d * h
        left.append((x + nx, y + ny))
        right.append((x - nx, y - ny))
    return oriented(right + left[::-1])


def scaled(polys, sx, sy=None, dx=0.0, dy=0.0):
    sy = sx if sy is None else sy
    out = []
    for poly in polys:
        p = [(x * sx + dx, y * sy + dy) for x, y in poly]
        out.append(oriented(p, area(poly) > 0) if sx * sy > 0 else p)
    return out


# ---- glyphs -----------------------------------------------------------------

HEAD_W = 300.0


def filled_head(dx=0.0):
    return [ellipse(dx + HEAD_W / 2, 0, HEAD_W / 2, L * 0.42, tilt=0.35)]


def half_head(dx=0.0):
    return [ellipse(dx + HEAD_W / 2, 0, HEAD_W / 2, L * 0.42, tilt=0.35),
            ellipse(dx + HEAD_W / 2, 0, HEAD_W * 0.36, L * 0.17, tilt=0.55, ccw=False)]


def whole_head():
    return [ellipse(200, 0, 200, L * 0.46),
            ellipse(200, 0, 95, L * 0.3, tilt=-0.9, ccw=False)]


def flag_up(count):
    """Flags hanging from the top of an up stem; x = 0 at the stem."""
    polys = []
    for k in range(count):
        y = -k * 0.75 * L
        polys.append(stroke(catmull([(0, y), (60, y - 120), (210, y - 280), (190, y - 520),
                                     (130, y - 640)]), lambda f: 70 * (1 - f) + 22))
    return polys


def flag_down(count):
    return scaled(flag_up(count), 1, -1)


def stemmed(head, count_flags=0, hollow=False):
    polys = half_head() if hollow else filled_head()
    x1 = HEAD_W - 6
    polys.append(rect(x1 - 28, 30, x1, 3.5 * L))
    if count_flags:
        polys += scaled(flag_up(count_flags), 1, 1, x1, 3.5 * L)
    return polys


def sharp():
    return [rect(70, -360, 100, 300), rect(170, -300, 200, 360),
            quad([(30, -150), (240, -70), (240, 20), (30, -60)]),
            quad([(30, 60), (240, 140), (240, 230), (30, 150)])]


def flat(dx=0.0):
    stem = rect(dx + 30, -110, dx + 62, 620)
    bowl = stroke(catmull([(dx + 46, 60), (dx + 150, 150), (dx + 210, 100), (dx + 150, -20),
                           (dx + 46, -110)]), lambda f: 26 + 40 * math.sin(math.pi * f))
    return [stem, bowl]


def natural():
    return [rect(40, -120, 70, 380), rect(150, -380, 180, 120),
            quad([(40, 40), (180, 90), (180, 170), (40, 120)]),
            quad([(40, -170), (180, -120), (180, -40), (40, -90)])]


def double_sharp():
    return [stroke([(20, -110), (220, 110)], (60, 60)), stroke([(20, 110), (220, -110)], (60, 60)),
            rect(10, -120, 70, -60), rect(170, 60, 230, 120),
            rect(10, 60, 70, 120), rect(170, -120, 230, -60)]


def treble_clef():
    u = L
    spiral = []
    for i in range(60):
        t = i / 59
        a = -math.pi / 2 + t * 1.55 * 2 * math.pi
        r = u * (0.22 + 0.78 * t)
        spiral.append((1.25 * u + r * math.cos(a + math.pi), 0.05 * u + r * 0.95 * math.sin(a + math.pi)))
    rise = catmull([spiral[-1], (0.75 * u, 1.6 * u), (1.35 * u, 2.6 * u), (1.75 * u, 3.6 * u),
                    (1.55 * u, 4.45 * u), (1.15 * u, 3.9 * u), (1.05 * u, 2.8 * u),
                    (1.2 * u, 0.4 * u), (1.35 * u, -1.2 * u), (1.25 * u, -1.9 * u),
                    (0.85 * u, -2.15 * u), (0.6 * u, -1.85 * u)], 10)
    line = spiral + rise[1:]
    n = len(line)
    polys = [stroke(line, lambda f: 34 + 46 * math.sin(math.pi * min(1.0, f * n / 60)) ** 2
                    if f * n < 60 else 36)]
    polys.append(ellipse(0.68 * u, -1.8 * u, 0.26 * u, 0.24 * u))
    return polys


def c_clef():
    u = L
    polys = [rect(0, -2 * u, 0.38 * u, 2 * u), rect(0.52 * u, -2 * u, 0.64 * u, 2 * u)]
    for sign in (1, -1):
        bowl = catmull([(0.64 * u, 0.05 * sign * u), (0.9 * u, 0.5 * sign * u),
                        (1.1 * u, 0.35 * sign * u), (1.55 * u, 0.9 * sign * u),
                        (1.45 * u, 1.75 * sign * u), (1.05 * u, 1.95 * sign * u),
                        (0.85 * u, 1.6 * sign * u)])
        polys.append(stroke(bowl, lambda f: 30 + 70 * math.sin(math.pi * f)))
        polys.append(ellipse(0.92 * u, 1.55 * sign * u, 0.17 * u, 0.15 * u))
    return polys


def bass_clef():
    u = L
    body = catmull([(0.3 * u, 0), (0.45 * u, 0.75 * u), (1.1 * u, 0.95 * u), (1.6 * u, 0.35 * u),
                    (1.45 * u, -0.9 * u), (0.8 * u, -1.8 * u), (0.05 * u, -2.4 * u)])
    return [ellipse(0.33 * u, 0, 0.3 * u, 0.28 * u),
            stroke(body, lambda f: 34 + 80 * math.sin(math.pi * min(1.0, 0.4 + f))),
            ellipse(2.05 * u, 0.5 * u, 0.13 * u, 0.13 * u),
            ellipse(2.05 * u, -0.5 * u, 0.13 * u, 0.13 * u)]


def digit_eight(size):
    return [ellipse(0.5 * size, 0.75 * size, 0.34 * size, 0.25 * size),
            ellipse(0.5 * size, 0.75 * size, 0.2 * size, 0.13 * size, ccw=False),
            ellipse(0.5 * size, 0.27 * size, 0.42 * size, 0.27 * size),
            ellipse(0.5 * size, 0.27 * size, 0.26 * size, 0.14 * size, ccw=False)]


def digit_three(size):
    top = catmull([(0.1 * size, 0.82 * size), (0.45 * size, 1.0 * size), (0.8 * size, 0.82 * size),
                   (0.45 * size, 0.55 * size)])
    low = catmull([(0.45 * size, 0.55 * size), (0.85 * size, 0.3 * size), (0.5 * size, 0.0),
                   (0.08 * size, 0.15 * size)])
    w = lambda f: 0.07 * size + 0.09 * size * math.sin(math.pi * f)
    return [stroke(top, w), stroke(low, w)]


def rest_quarter():
    line = [(120, 380), (40, 250), (150, 90), (40, -40), (130, -160), (60, -230), (110, -370)]
    return [stroke(catmull(line, 6), lambda f: 40 + 40 * math.sin(3 * math.pi * f) ** 2)]


def rest_flags(count):
    """Eighth and shorter rests: a slanted stem with one hook per value."""
    top = 0.5 * L + (count - 1) * 0.5 * L
    polys = [stroke([(230, top), (230 - 100 * (count + 1) / 2, top - (count + 1) * 0.5 * L)],
                    (30, 30))]
    for k in range(count):
        y = top - k * 0.5 * L
        x = 230 - k * 50
        polys.append(ellipse(x - 150, y - 20, 50, 45))
        polys.append(stroke(catmull([(x - 170, y - 50), (x - 80, y - 70), (x, y)]), (24, 30)))
    return polys


GLYPHS = {
    '.': lambda: [ellipse(50, 0, 40, 40)],
    'A': treble_clef,
    'C': c_clef,
    'E': bass_clef,
    'H': lambda: digit_eight(300),
    'I': lambda: [rect(0, P, 2 * P + 60, 2 * P)],      # whole rest, hanging
    'J': lambda: [rect(0, 0, 2 * P + 60, P)],          # half rest, sitting
    'K': rest_quarter,
    'L': lambda: rest_flags(1),
    'M': lambda: rest_flags(2),
    'N': lambda: rest_flags(3),
    'P': lambda: flat() + flat(140),
    'Q': flat,
    'R': natural,
    'S': sharp,
    'T': double_sharp,
    '\u00A0': lambda: stemmed(None, hollow=True),
    '\u00A2': lambda: stemmed(None),
    '\u00A4': lambda: stemmed(None, 1),
    '\u00A6': lambda: stemmed(None, 2),
    '\u00A8': lambda: stemmed(None, 3),
    '\u00E3': whole_head,
    '\u00E4': half_head,
    '\u00E5': filled_head,
    '\u00E6': lambda: flag_up(1),
    '\u00E7': lambda: flag_up(2),
    '\u00E8': lambda: flag_up(3),
    '\u00EA': lambda: flag_down(1),
    '\u00EB': lambda: flag_down(2),
    '\u00EC': lambda: flag_down(3),
    '\u00F9': lambda: digit_three(420),
}


def build():
    names = ['.notdef', 'space']
    cmap = {0x20: 'space'}
    charstrings, advances = {}, {'.notdef': (500, 0), 'space': (250, 0)}
    for name in ('.notdef', 'space'):
        pen = T2CharStringPen(advances[name][0], None)
        charstrings[name] = pen.getCharString()
    for ch, make in sorted(GLYPHS.items()):
        name = 'uni%04X' % ord(ch)
        polys = make()
        xs = [x for poly in polys for x, _ in poly]
        advance = int(round(max(xs) + 60)) if xs else 250
        pen = T2CharStringPen(advance, None)
        for poly in polys:
            pen.moveTo((round(poly[0][0]), round(poly[0][1])))
            last = (round(poly[0][0]), round(poly[0][1]))
            for x, y in poly[1:]:
                p = (round(x), round(y))
                if p != last:
                    pen.lineTo(p)
                    last = p
            pen.closePath()
        charstrings[name] = pen.getCharString()
        names.append(name)
        cmap[ord(ch)] = name
        advances[name] = (advance, int(round(min(xs))) if xs else 0)

    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupCFF('quintor3', {'FullName': 'quintor3'}, charstrings, {})
    fb.setupHorizontalMetrics(advances)
    fb.setupHorizontalHeader(ascent=1200, descent=-800)
    fb.setupNameTable({'familyName': 'quintor3', 'styleName': 'Regular',
                       'uniqueFontIdentifier': 'quintor3 music font 1.0',
                       'fullName': 'quintor3', 'psName': 'quintor3', 'version': 'Version 1.0'})
    fb.setupOS2(sTypoAscender=1200, sTypoDescender=-800, usWinAscent=1300, usWinDescent=900)
    fb.setupPost()
    # A fixed date keeps the file the same from build to build.
    fb.updateHead(created=0, modified=0)
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    data = build()
    if len(argv) > 2 and argv[1] == '--check':
        with open(argv[2], 'rb') as f:
            same = f.read() == data
        print('quintor3: ' + ('up to date' if same else 'differs from the generator'))
        return 0 if same else 1
    path = argv[1] if len(argv) > 1 else os.path.join(here, 'quintor3.otf')
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
