"""Converts a QntXML score archive into MusicXML 3.1 (partwise).

Usage: QntToMusic.py -l1 -f IN -o OUT
IN and OUT come without extensions: the script reads IN.qntx (a zip archive
holding "score.xml") and writes OUT.xml. Exit code 0 on success; any other
code with a German message on standard error.
"""
import math
import os
import re
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET
import xml.parsers.expat as expat
from fractions import Fraction

import q2m_options

CLEFS = {
    "treble": ("G", 2, 0), "alto": ("C", 3, 0), "tenor": ("C", 4, 0), "bass": ("F", 4, 0),
    "G2": ("G", 2, 0), "C3": ("C", 3, 0), "C4": ("C", 4, 0), "F4": ("F", 4, 0),
}
NOTE_TYPES = {1: "whole", 2: "half", 4: "quarter", 8: "eighth", 16: "16th", 32: "32nd",
              64: "64th", 128: "128th", 256: "256th"}
# Chord-symbol suffixes and their MusicXML kinds; anything else is "other"
# with the suffix as its text.
KINDS = {
    "": "major", "m": "minor", "7": "dominant", "maj7": "major-seventh", "j7": "major-seventh",
    "m7": "minor-seventh", "dim": "diminished", "°": "diminished", "dim7": "diminished-seventh",
    "°7": "diminished-seventh", "aug": "augmented", "+": "augmented", "6": "major-sixth",
    "m6": "minor-sixth", "9": "dominant-ninth", "sus4": "suspended-fourth",
    "sus2": "suspended-second", "sus": "suspended-fourth", "m7b5": "half-diminished",
    "ø": "half-diminished", "5": "power",
}


# Limits of what the reader takes: far above any exported score, low enough
# that a damaged or hostile archive is refused in bounded time and memory.
# The program writes at most 14 staves, a system per bar at most, and at
# most 0.025 elements and attributes per byte of its document (64 MB: 1.7
# million); fourteen voices of sixteenths over 600 bars are 134,400 notes.
MAX_SCORE_BYTES = 64 * 1024 * 1024
MAX_DEPTH = 64
MAX_ITEMS = 2_000_000          # elements and attributes
MAX_TOKEN_BYTES = 1024 * 1024  # one tag or comment
MAX_STAVES = 64
MAX_SYSTEMS = 50_000
MAX_NOTES = 200_000            # heads of chords and rests
MAX_DOTS = 3
MAX_TRANSPOSE = 256
TIME_DENOMINATORS = (1, 2, 4, 8, 16, 32, 64)
MAX_TIME_NUMERATOR = 99
MAX_TEMPO = 10000.0


class ConvertError(Exception):
    pass


def int_value(elem, attr, lo, hi, default, what):
    """The integer attribute attr of elem within lo..hi; default when it is
    missing or empty."""
    text = elem.get(attr)
    if text is None or text.strip() == "":
        return default
    text = text.strip()
    # int() of a long digit string takes quadratic time.
    if len(text) > 12 or not re.fullmatch(r"[+-]?\d+", text):
        raise ConvertError("Ungültige Zahl '%s' für %s." % (text[:40], what))
    value = int(text)
    if not lo <= value <= hi:
        raise ConvertError("Der Wert %s für %s liegt nicht in %d..%d." % (text, what, lo, hi))
    return value


def tempo_value(text, what="das Tempo"):
    """A tempo in quarters per minute, or None when there is none."""
    if text is None or text.strip() == "":
        return None
    text = text.strip()
    if len(text) > 24 or not re.fullmatch(r"[+-]?(\d+(\.\d*)?|\.\d+)", text):
        raise ConvertError("Ungültige Zahl '%s' für %s." % (text[:40], what))
    value = float(text)
    if not 0.0 < value <= MAX_TEMPO:
        raise ConvertError("Der Wert %s für %s liegt nicht über 0 und bis %d." % (text, what, MAX_TEMPO))
    return value


def parse_args(argv):
    src = dst = None
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("-f", "-o"):
            if i + 1 >= len(argv):
                raise ConvertError("Fehlender Wert nach %s." % a)
            if a == "-f":
                src = argv[i + 1]
            else:
                dst = argv[i + 1]
            i += 2
        elif a.startswith("-l"):
            i += 1
        else:
            raise ConvertError("Unbekanntes Argument: %s" % a)
    if not src or not dst:
        raise ConvertError("Aufruf: QntToMusic.py -l1 -f EINGABE -o AUSGABE (ohne Endungen)")
    return src, dst


def read_score(path):
    try:
        with zipfile.ZipFile(path) as z:
            info = z.getinfo("score.xml")
            if info.file_size > MAX_SCORE_BYTES:
                raise ConvertError("Die Datei '%s' enthält ein zu großes Notenblatt." % path)
            with z.open(info) as f:
                # The size in the directory may lie: never read more.
                data = f.read(MAX_SCORE_BYTES + 1)
    except ConvertError:
        raise
    except (OSError, EOFError, KeyError, ValueError, RuntimeError, NotImplementedError,
            zipfile.BadZipFile, zlib.error) as e:
        raise ConvertError("Die Datei '%s' ist kein QntXML-Archiv (%s)." % (path, e))
    if len(data) > MAX_SCORE_BYTES:
        raise ConvertError("Die Datei '%s' enthält ein zu großes Notenblatt." % path)
    root = parse_xml(data, path)
    if local(root.tag) != "score":
        raise ConvertError("Die Datei '%s' enthält kein QntXML-Notenblatt." % path)
    return root


def parse_xml(data, path):
    """The tree of data. A document type is refused by the parser itself
    (QntXML has none, and its entities could blow up in any encoding); so
    are nesting deeper than MAX_DEPTH, more than MAX_ITEMS elements and
    attributes, and a single tag or comment longer than MAX_TOKEN_BYTES, all
    before the tree takes the memory."""
    def bad(why):
        return ConvertError("Die Datei '%s' enthält kein gültiges QntXML (%s)." % (path, why))

    builder = ET.TreeBuilder()
    parser = expat.ParserCreate(namespace_separator="}")
    parser.SetParamEntityParsing(expat.XML_PARAM_ENTITY_PARSING_NEVER)
    parser.buffer_text = True
    parser.ordered_attributes = True
    depth = items = seen = 0

    def start(tag, attrs):
        nonlocal depth, items, seen
        seen = parser.CurrentByteIndex
        depth += 1
        items += 1 + len(attrs) // 2
        if depth > MAX_DEPTH:
            raise bad("zu tief verschachtelt")
        if items > MAX_ITEMS:
            raise bad("mehr als %d Elemente und Attribute" % MAX_ITEMS)
        if "}" in tag:
            tag = "{" + tag
        names = attrs[0::2]
        if any("}" in n for n in names):
            names = ["{" + n if "}" in n else n for n in names]
        builder.start(tag, dict(zip(names, attrs[1::2])))

    def end(tag):
        nonlocal depth, seen
        seen = parser.CurrentByteIndex
        depth -= 1
        builder.end("{" + tag if "}" in tag else tag)

    def text(t):
        nonlocal seen
        seen = parser.CurrentByteIndex
        builder.data(t)

    def doctype(*_):
        raise bad("Dokumenttyp-Deklaration")

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    parser.StartDoctypeDeclHandler = doctype
    parser.EntityDeclHandler = doctype
    try:
        at = 0
        while at < len(data):
            # Small pieces until the root element: after a refused document
            # type the parser still reads the rest of the piece it was given.
            step = 65536 if items else 256
            parser.Parse(data[at:at + step], False)
            at += step
            if min(at, len(data)) - seen > MAX_TOKEN_BYTES:
                raise bad("eine Auszeichnung ist länger als %d Bytes" % MAX_TOKEN_BYTES)
        parser.Parse(b"", True)
    except expat.ExpatError as e:
        raise bad(str(e))
    return builder.close()


def local(tag):
    return tag.rsplit("}", 1)[-1]


def child(elem, name):
    for c in elem:
        if local(c.tag) == name:
            return c
    return None


def children(elem, name):
    return [c for c in elem if local(c.tag) == name]


def duration_of(elem):
    """Length in whole notes, the note type and its dots and triplet flag."""
    d = child(elem, "duration")
    if d is None:
        raise ConvertError("Eine Note ohne Dauer.")
    m = re.fullmatch(r"1/(\d{1,3})", d.get("base", ""))
    if not m or int(m.group(1)) not in NOTE_TYPES:
        raise ConvertError("Ungültige Notendauer '%s'." % d.get("base"))
    den = int(m.group(1))
    dots = int_value(d, "dots", 0, MAX_DOTS, 0, "die Punktierung")
    length = Fraction(1, den)
    add = length
    for _ in range(dots):
        add /= 2
        length += add
    triplet = child(d, "tuplet") is not None
    if triplet:
        length = length * 2 / 3
    return length, den, dots, triplet


def chord_symbol(obj):
    """(root, suffix, bass, text) of a chord-symbol drawObj; root None when
    the symbol does not carry it."""
    trans = obj if local(obj.tag) == "transposable" else obj.find(".//{*}transposable")
    if trans is None:
        trans = obj.find(".//transposable")
    chosen = obj
    root = None
    if trans is not None:
        root = trans.get("base")
        for sub in trans:
            if local(sub.tag) == "drawObj" and sub.get("base") == root:
                chosen = sub
                break
    parts = []
    for text in chosen.iter():
        if local(text.tag) != "text":
            continue
        font = child(text, "font")
        content = child(text, "content")
        t = (content.text or "") if content is not None else ""
        if font is not None and font.get("face") == "quintor3":
            t = {"S": "#", "Q": "b"}.get(t, t)
        parts.append(t)
    text = "".join(parts)
    if not text:
        return None
    suffix, bass = text, None
    if root is not None:
        # The drawn root may use the German names (H for B).
        for cand in (root, root.replace("B", "H"), root.replace("Bb", "B")):
            if text.startswith(cand):
                suffix = text[len(cand):]
                break
        else:
            suffix = text[1:]
        if "/" in suffix:
            suffix, bass = suffix.split("/", 1)
    return root, suffix, bass, text


def step_alter(name):
    m = re.fullmatch(r"([A-G])(#|b)?", name or "")
    if not m:
        return None
    return m.group(1), {"#": 1, "b": -1, None: 0}[m.group(2)]


class Staff:
    def __init__(self, idx, layout):
        self.idx = idx
        self.name = layout.get("description", "Stimme %d" % (idx + 1)) if layout is not None else ""
        self.sound = child(layout, "sound") if layout is not None else None
        self.events = []  # (kind, payload) in order


def collect(score):
    layout = child(score, "layout")
    layouts = children(child(layout, "staves"), "staffLayout") if layout is not None and child(layout, "staves") is not None else []
    systems_el = child(score, "systems")
    if systems_el is None:
        raise ConvertError("Das Notenblatt enthält keine Systeme.")
    systems = children(systems_el, "system")
    if not systems:
        raise ConvertError("Das Notenblatt enthält keine Systeme.")
    if len(systems) > MAX_SYSTEMS:
        raise ConvertError("Das Notenblatt enthält mehr als %d Systeme." % MAX_SYSTEMS)
    system_staves = [children(child(s, "staves"), "staff") if child(s, "staves") is not None else []
                     for s in systems]
    count = max([len(st) for st in system_staves] + [len(layouts)])
    if count > MAX_STAVES:
        raise ConvertError("Das Notenblatt enthält mehr als %d Notenzeilen." % MAX_STAVES)
    staves = [Staff(i, layouts[i] if i < len(layouts) else None) for i in range(count)]
    notes = 0
    for si, system in enumerate(systems):
        tempo = system.get("tempo")
        for i, staff in enumerate(system_staves[si]):
            s = staves[i]
            s.events.append(("system", (si, tempo, staff.get("defaultTime"))))
            voices = child(staff, "voices")
            for voice in (children(voices, "voice") if voices is not None else []):
                objs = child(voice, "noteObjects")
                if objs is None:
                    continue
                for o in objs:
                    kind = local(o.tag)
                    if kind in ("chord", "rest"):
                        # Every head is a note of its own in MusicXML.
                        heads = child(o, "heads") if kind == "chord" else None
                        notes += max(1, len(children(heads, "head"))) if heads is not None else 1
                        if notes > MAX_NOTES:
                            raise ConvertError("Das Notenblatt enthält mehr als %d Noten und Pausen."
                                               % MAX_NOTES)
                    s.events.append((kind, o))
    return staves, len(systems)


def musicxml_pitch(head):
    """(step, alter, octave) of a QntXML head in MusicXML's terms. QntXML
    counts middle C (MIDI 60) as C5, MusicXML as C4; both name the octave of
    the step, so an alteration across the octave (B#, Cb) keeps it."""
    m = re.fullmatch(r"([A-G])(-?\d{1,3})", head.get("pitch", ""))
    if not m:
        raise ConvertError("Ungültige Tonhöhe '%s'." % head.get("pitch", "")[:40])
    octave = int(m.group(2)) - 1
    if not 0 <= octave <= 9:
        raise ConvertError("Die Tonhöhe '%s' liegt außerhalb des Tonraums von MusicXML." % head.get("pitch"))
    alter = child(head, "alter")
    step_alter = int_value(alter, "step", -2, 2, 0, "die Alteration") if alter is not None else 0
    return m.group(1), step_alter, octave


def write_part(part, staff, opts, divisions, system_tempo=True):
    time_num, time_den = 4, 4
    bar_len = Fraction(1)
    measure_no = 0
    measure = None
    filled = Fraction(0)
    pending_attrs = {}
    pending_print = False
    pending_tempo = None
    tuplet_left = 0
    ended = False
    last_tempo = None
    written_key = 0

    def new_measure():
        nonlocal measure, measure_no, filled, pending_print, pending_tempo
        measure_no += 1
        measure = ET.SubElement(part, "measure", number=str(measure_no))
        filled = Fraction(0)
        if pending_print and measure_no > 1 and opts["systemBreaks"]:
            ET.SubElement(measure, "print", {"new-system": "yes"})
        pending_print = False
        flush_attributes()
        if pending_tempo is not None:
            put_tempo(pending_tempo)
            pending_tempo = None

    def flush_attributes():
        nonlocal pending_attrs, written_key
        if not pending_attrs or measure is None:
            return
        attrs = ET.SubElement(measure, "attributes")
        if measure_no == 1 or "divisions" in pending_attrs:
            ET.SubElement(attrs, "divisions").text = str(divisions)
        if "key" in pending_attrs:
            written_key = pending_attrs["key"]
            key = ET.SubElement(attrs, "key")
            ET.SubElement(key, "fifths").text = str(pending_attrs["key"])
        if "time" in pending_attrs:
            t = ET.SubElement(attrs, "time")
            ET.SubElement(t, "beats").text = str(pending_attrs["time"][0])
            ET.SubElement(t, "beat-type").text = str(pending_attrs["time"][1])
        if "clef" in pending_attrs:
            sign, line, octave = pending_attrs["clef"]
            c = ET.SubElement(attrs, "clef")
            ET.SubElement(c, "sign").text = sign
            ET.SubElement(c, "line").text = str(line)
            if octave:
                ET.SubElement(c, "clef-octave-change").text = str(octave)
        if "transpose" in pending_attrs:
            # Sounding = written + chromatic; octaves go to octave-change.
            semis = pending_attrs["transpose"]
            octaves = int(semis / 12)
            rest = semis - 12 * octaves
            tr = ET.SubElement(attrs, "transpose")
            ET.SubElement(tr, "diatonic").text = str(diatonic_steps(written_key, rest))
            ET.SubElement(tr, "chromatic").text = str(rest)
            if octaves:
                ET.SubElement(tr, "octave-change").text = str(octaves)
        pending_attrs = {}

    def put_tempo(tempo):
        # One mark, and another only where the tempo changes.
        nonlocal last_tempo
        if last_tempo is not None and abs(tempo - last_tempo) < 1e-6:
            return
        last_tempo = tempo
        d = ET.SubElement(measure, "direction", placement="above")
        dt = ET.SubElement(d, "direction-type")
        met = ET.SubElement(dt, "metronome")
        ET.SubElement(met, "beat-unit").text = "quarter"
        ET.SubElement(met, "per-minute").text = fmt_num(tempo)
        ET.SubElement(d, "sound", tempo=fmt_num(tempo))

    def put_harmony(symbol):
        root, suffix, bass, text = symbol
        ra = step_alter(root) if root else None
        if ra is None:
            d = ET.SubElement(measure, "direction", placement="above")
            dt = ET.SubElement(d, "direction-type")
            ET.SubElement(dt, "words").text = text
            return
        h = ET.SubElement(measure, "harmony")
        r = ET.SubElement(h, "root")
        ET.SubElement(r, "root-step").text = ra[0]
        if ra[1]:
            ET.SubElement(r, "root-alter").text = str(ra[1])
        kind = KINDS.get(suffix)
        k = ET.SubElement(h, "kind", text=suffix)
        k.text = kind if kind else "other"
        ba = step_alter(bass.replace("H", "B")) if bass else None
        if ba:
            b = ET.SubElement(h, "bass")
            ET.SubElement(b, "bass-step").text = ba[0]
            if ba[1]:
                ET.SubElement(b, "bass-alter").text = str(ba[1])

    first = True
    for kind, payload in staff.events:
        if ended:
            break
        if kind == "system":
            si, tempo, default_time = payload
            pending_print = True
            if default_time and first:
                time_num, time_den = time_signature(default_time)
                bar_len = Fraction(time_num, time_den)
            tempo = tempo_value(tempo)
            if tempo is not None and system_tempo:
                pending_tempo = tempo
            if first:
                first = False
                pending_attrs["divisions"] = divisions
                snd = staff.sound
                if snd is not None:
                    semis = int_value(snd, "transpose", -MAX_TRANSPOSE, MAX_TRANSPOSE, 0, "die Transposition")
                    if semis:
                        pending_attrs["transpose"] = semis
            continue
        if kind == "clefSign":
            clef = payload.get("clef", "treble")
            base = clef.rstrip("+-")
            sign, line, _ = CLEFS.get(base, ("G", 2, 0))
            octave = -1 if clef.endswith("-") else (1 if clef.endswith("+") else 0)
            if measure is None or filled == 0:
                pending_attrs["clef"] = (sign, line, octave)
            continue
        if kind == "keySign":
            pending_attrs["key"] = int_value(payload, "fifths", -7, 7, 0, "die Vorzeichen")
            continue
        if kind == "timeSign":
            time_num, time_den = time_signature(payload.get("time", ""))
            bar_len = Fraction(time_num, time_den)
            pending_attrs["time"] = (time_num, time_den)
            continue
        if kind == "barline":
            if measure is not None:
                bl = ET.SubElement(measure, "barline", location="right")
                ET.SubElement(bl, "bar-style").text = "light-heavy"
            ended = True
            continue
        if kind not in ("chord", "rest"):
            continue
        length, den, dots, triplet = duration_of(payload)
        if measure is None or filled >= bar_len:
            if measure is not None:
                pending_print = pending_print and True
            new_measure()
        elif pending_attrs:
            flush_attributes()
        if pending_tempo is not None:
            put_tempo(pending_tempo)
            pending_tempo = None
        chord_tempo = tempo_value(payload.get("tempo"))
        if chord_tempo is not None:
            put_tempo(chord_tempo)
        draw = child(payload, "drawObjects")
        if draw is not None and opts["chordSymbols"]:
            for obj in children(draw, "drawObj"):
                if obj.find(".//bracket") is not None:
                    continue
                sym = chord_symbol(obj)
                if sym:
                    put_harmony(sym)
        ticks = length * 4 * divisions
        if ticks.denominator != 1:
            raise ConvertError("Notendauer passt nicht zur Teilung.")
        heads = children(child(payload, "heads"), "head") if child(payload, "heads") is not None else []
        if kind == "rest" or not heads:
            heads = [None]
        starts_triplet = False
        if triplet:
            if tuplet_left == 0:
                tuplet_left = 3
                starts_triplet = True
            tuplet_left -= 1
        for hi, head in enumerate(heads):
            note = ET.SubElement(measure, "note")
            if hi > 0:
                ET.SubElement(note, "chord")
            ties = []
            if head is None:
                ET.SubElement(note, "rest")
            else:
                step, alter, octave = musicxml_pitch(head)
                p = ET.SubElement(note, "pitch")
                ET.SubElement(p, "step").text = step
                if alter:
                    ET.SubElement(p, "alter").text = str(alter)
                ET.SubElement(p, "octave").text = str(octave)
                tie = child(head, "tie")
                if tie is not None:
                    if tie.get("begin") == "true":
                        ties.append("start")
                    if tie.get("end") == "true":
                        ties.append("stop")
            ET.SubElement(note, "duration").text = str(ticks.numerator)
            for t in ties:
                ET.SubElement(note, "tie", type=t)
            ET.SubElement(note, "type").text = NOTE_TYPES[den]
            for _ in range(dots):
                ET.SubElement(note, "dot")
            if triplet:
                tm = ET.SubElement(note, "time-modification")
                ET.SubElement(tm, "actual-notes").text = "3"
                ET.SubElement(tm, "normal-notes").text = "2"
            notations = None
            if ties or (triplet and hi == 0 and (starts_triplet or tuplet_left == 0)):
                notations = ET.SubElement(note, "notations")
                for t in ties:
                    ET.SubElement(notations, "tied", type=t)
                if triplet and hi == 0 and starts_triplet:
                    ET.SubElement(notations, "tuplet", type="start", bracket="yes")
                elif triplet and hi == 0 and tuplet_left == 0:
                    ET.SubElement(notations, "tuplet", type="stop")
        filled += length
    if measure is None:
        new_measure()
        flush_attributes()
        note = ET.SubElement(measure, "note")
        ET.SubElement(note, "rest", measure="yes")
        ET.SubElement(note, "duration").text = str(int(bar_len * 4 * divisions))
    return measure_no


def diatonic_steps(written_fifths, chromatic):
    """The steps from the written to the sounding key's tonic for a shift of
    chromatic semitones (-11..11). The sounding key is the one of fewest
    accidentals; a tritone away from six sharps or flats keeps their kind."""
    fifths = (written_fifths + 7 * chromatic) % 12
    if fifths > 6 or (fifths == 6 and written_fifths < 0):
        fifths -= 12
    letter = lambda f: (4 * f) % 7  # the tonic's step from C
    steps = (letter(fifths) - letter(written_fifths)) % 7
    # Of the steps that name that tonic, the one nearest the shift's size.
    return min((steps, steps - 7), key=lambda d: abs(d - chromatic * 7 / 12.0))


def time_signature(text):
    m = re.fullmatch(r"(\d{1,3})/(\d{1,3})", text)
    if not m or not 1 <= int(m.group(1)) <= MAX_TIME_NUMERATOR or int(m.group(2)) not in TIME_DENOMINATORS:
        raise ConvertError("Ungültige Taktart '%s'." % text[:40])
    return int(m.group(1)), int(m.group(2))


def fmt_num(v):
    return str(int(v)) if float(v).is_integer() else ("%.3f" % v).rstrip("0").rstrip(".")


def divisions_for(staves):
    den = 1
    for s in staves:
        for kind, payload in s.events:
            if kind in ("chord", "rest"):
                length = duration_of(payload)[0] * 4
                den = den * length.denominator // math.gcd(den, length.denominator)
    return den


def convert(score, title):
    try:
        opts = q2m_options.load(strict=True)
    except q2m_options.OptionsError as e:
        raise ConvertError(str(e))
    staves, _ = collect(score)
    divisions = divisions_for(staves)
    out = ET.Element("score-partwise", version="3.1")
    work = ET.SubElement(out, "work")
    ET.SubElement(work, "work-title").text = opts["title"] or title
    ident = ET.SubElement(out, "identification")
    if opts["composer"]:
        ET.SubElement(ident, "creator", type="composer").text = opts["composer"]
    enc = ET.SubElement(ident, "encoding")
    ET.SubElement(enc, "software").text = "QntToMusic (quintor sonolab)"
    plist = ET.SubElement(out, "part-list")
    for s in staves:
        pid = "P%d" % (s.idx + 1)
        sp = ET.SubElement(plist, "score-part", id=pid)
        ET.SubElement(sp, "part-name").text = s.name
        snd = s.sound
        if snd is not None:
            si = ET.SubElement(sp, "score-instrument", id=pid + "-I1")
            ET.SubElement(si, "instrument-name").text = s.name
            mi = ET.SubElement(sp, "midi-instrument", id=pid + "-I1")
            ch = int_value(snd, "preferredChannel", 1, 16, 1, "den Midi-Kanal")
            ET.SubElement(mi, "midi-channel").text = str(ch)
            prog = int_value(snd, "instr", 0, 127, 0, "das Midi-Instrument")
            ET.SubElement(mi, "midi-program").text = str(prog + 1)
            vol = int_value(snd, "volume", 0, 127, 100, "die Lautstärke")
            ET.SubElement(mi, "volume").text = fmt_num(round(vol * 100 / 127.0, 2))
            pan = int_value(snd, "panorama", -64, 63, None, "das Panorama")
            if pan is not None:
                ET.SubElement(mi, "pan").text = fmt_num(round(pan * 90 / 64.0, 2))
    for s in staves:
        part = ET.SubElement(out, "part", id="P%d" % (s.idx + 1))
        # The systems' tempo is the score's: marked in the first part only.
        write_part(part, s, opts, divisions, system_tempo=s is staves[0])
    return out


def main(argv):
    src = ""
    try:
        src, dst = parse_args(argv)
        score = read_score(src + ".qntx")
        tree = convert(score, os.path.basename(dst))
        ET.indent(tree, space="  ")
        body = ET.tostring(tree, encoding="unicode")
        text = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
                '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
                '"http://www.musicxml.org/dtds/partwise.dtd">\n' + body + "\n")
        tmp = dst + ".xml.part"
        try:
            q2m_options.write_new(tmp, text)
            os.replace(tmp, dst + ".xml")
        except OSError as e:
            try:
                os.remove(tmp)
            except OSError:
                pass
            raise ConvertError("Die Datei '%s.xml' kann nicht geschrieben werden (%s)." % (dst, e))
    except ConvertError as e:
        sys.stderr.write("QntToMusic: %s\n" % e)
        return 2
    except (RecursionError, MemoryError, ValueError, ArithmeticError, LookupError, TypeError) as e:
        # A reader slip on input nobody foresaw: still the script's message.
        sys.stderr.write("QntToMusic: Die Datei '%s.qntx' kann nicht umgewandelt werden (%s: %s).\n"
                         % (src, type(e).__name__, e))
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
