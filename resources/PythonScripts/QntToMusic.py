"""Converts a QntXML score archive into MusicXML 3.1 (partwise).

Usage: QntToMusic.py -l1 -f IN -o OUT
IN and OUT come without extensions: the script reads IN.qntx (a zip archive
holding "score.xml") and writes OUT.xml. Exit code 0 on success; any other
code with a German message on standard error.
"""
import math
import os
import re
import resource
import signal
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET
import xml.parsers.expat as expat
from collections import namedtuple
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


# Limits of what the reader takes: what the program writes for the largest
# score its MusicXML export takes, and what is refused beyond. The program
# checks a score against MAX_SCORE_BYTES, MAX_ITEMS, MAX_NOTES, MAX_SYMBOLS,
# MAX_SYSTEMS, MAX_NAME_CHARS, MIN_OCTAVE and MAX_OCTAVE before it writes
# the archive, so that what it writes converts and what goes beyond is
# refused before anything is written. A transposable chord symbol is written as 21 drawings of up to
# 75 KB and 1,200 elements and attributes: MAX_SYMBOLS of them fit into the
# size and item caps, with room for notes. Everything is counted while the
# document is read and only what the conversion uses is kept: the
# document's size and items bound the time, the rest the memory.
# The program writes stored or deflated archives, one namespace (on the
# root), names of at most 16 characters, tags of a few kB (a staff's name
# of 1000 characters as character references), no processing instruction,
# a comment a staff at most, a triplet bracket a note at most and four
# signs (clef, key, time, bar line) a staff of a system.
MAX_SCORE_BYTES = 256 * 1024 * 1024
MAX_DEPTH = 64
MAX_ITEMS = 4_000_000          # elements and attributes
MAX_TOKEN_BYTES = 64 * 1024    # one tag, comment or text, undecoded
MAX_XML_NAME_CHARS = 128       # of an element or attribute
MAX_NOTE_CHARS = 4096          # of a comment
PIECE_BYTES = 64 * 1024        # what the parser is given at a time
QNTXML_NAMESPACE = "http://www.quintor-software.de/QntXML/1.0"
ENCODINGS = ("UTF-8", "UTF-16", "ISO-8859-1", "US-ASCII")  # what the parser reads by itself
# The last nets: what the whole run may take beyond the interpreter's own.
MEMORY_BUDGET = 1024 * 1024 * 1024
CPU_SECONDS = 120              # the largest score takes about a tenth
HEADROOM_SECONDS = 0.5         # below the process's own CPU limit: to stop and say why
NO_MEMORY = expat.errors.codes[expat.errors.XML_ERROR_NO_MEMORY]
# The parser's complaints that a damaged score gives, in German.
EXPAT_TEXTS = {expat.errors.codes[getattr(expat.errors, name)]: text for name, text in (
    ("XML_ERROR_SYNTAX", "ein Syntaxfehler"),
    ("XML_ERROR_NO_ELEMENTS", "kein Element"),
    ("XML_ERROR_INVALID_TOKEN", "ein ungültiges Zeichen"),
    ("XML_ERROR_UNCLOSED_TOKEN", "eine nicht abgeschlossene Auszeichnung"),
    ("XML_ERROR_PARTIAL_CHAR", "ein unvollständiges Zeichen"),
    ("XML_ERROR_TAG_MISMATCH", "ein End-Tag, das nicht zu seinem Element passt"),
    ("XML_ERROR_DUPLICATE_ATTRIBUTE", "ein doppeltes Attribut"),
    ("XML_ERROR_JUNK_AFTER_DOC_ELEMENT", "Inhalt nach dem Wurzelelement"),
    ("XML_ERROR_UNDEFINED_ENTITY", "ein unbekanntes Entity"),
    ("XML_ERROR_BAD_CHAR_REF", "ein Verweis auf ein in XML verbotenes Zeichen"),
    ("XML_ERROR_INCORRECT_ENCODING", "eine falsch angegebene Zeichenkodierung"),
    ("XML_ERROR_UNKNOWN_ENCODING", "eine unbekannte Zeichenkodierung"),
    ("XML_ERROR_MISPLACED_XML_PI", "eine XML-Deklaration an falscher Stelle"),
    ("XML_ERROR_UNCLOSED_CDATA_SECTION", "ein nicht abgeschlossener CDATA-Abschnitt"),
    ("XML_ERROR_XML_DECL", "eine fehlerhafte XML-Deklaration"),
    ("XML_ERROR_ASYNC_ENTITY", "ein fehlerhaftes Entity"),
    ("XML_ERROR_UNBOUND_PREFIX", "ein Präfix ohne Namensraum"),
    ("XML_ERROR_INVALID_ARGUMENT", "ein ungültiger Aufruf des XML-Lesers"),
) if hasattr(expat.errors, name)}
MAX_STAVES = 64
MAX_SYSTEMS = 50_000
MAX_NOTES = 200_000            # heads of chords and rests
MAX_SYMBOLS = 3_000            # chord symbols of the score
MAX_SYMBOLS_PER_NOTE = 4
MAX_SYMBOL_TEXTS = 32          # texts of the one drawing of a symbol
MAX_SYMBOL_PARTS = 256         # elements of that drawing
MAX_SYMBOL_CHARS = 256         # characters of its texts
MAX_NAME_CHARS = 1000          # a staff's name
MAX_NAMES = 1000               # different names of elements and attributes
MAX_SIGNS = 1000               # different clefs, keys, times and bar lines
MAX_STAFF_SIGNS = 8            # clefs, keys, times and bar lines of a staff in a system
MAX_COMMENTS = MAX_STAVES
MAX_VALUE_CHARS = 64           # of an attribute that is kept
MAX_DOTS = 3
MAX_TRANSPOSE = 256
MEMO_KEYS = 4096               # values a Memo keeps, by their text or key
MIN_OCTAVE = 0                 # MusicXML's octaves of a written step (middle C opens 4)
MAX_OCTAVE = 9
TIME_DENOMINATORS = (1, 2, 4, 8, 16, 32, 64)
MAX_TIME_NUMERATOR = 99
MAX_TEMPO = 10000.0


class ConvertError(Exception):
    pass


class OutOfTime(Exception):
    """Raised when the run has used up its CPU budget."""


def int_text(text, lo, hi, default, what):
    """The integer text within lo..hi; default when it is missing or empty."""
    if text is None or text.strip() == "":
        return default
    text = text.strip()
    # int() of a long digit string takes quadratic time; \d would take any
    # script's digits.
    if len(text) > 12 or not re.fullmatch(r"[+-]?[0-9]+", text):
        raise ConvertError("Ungültige Zahl '%s' für %s." % (text[:40], what))
    value = int(text)
    if not lo <= value <= hi:
        raise ConvertError("Der Wert %s für %s liegt nicht in %d..%d." % (text, what, lo, hi))
    return value


def int_value(attrs, attr, lo, hi, default, what):
    return int_text(attribute(attrs, attr), lo, hi, default, what)


def tempo_value(text, what="das Tempo"):
    """A tempo in quarters per minute, or None when there is none."""
    if text is None or text.strip() == "":
        return None
    text = text.strip()
    if len(text) > 24 or not re.fullmatch(r"[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)", text):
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


# What the conversion reads of a score, each value checked as it is read
# and kept compactly: equal values are shared, so a long run of alike notes
# costs a reference each.
Note = namedtuple("Note", "tempo duration heads symbols")  # tempo: None or a number
Head = namedtuple("Head", "step alter octave tie")  # MusicXML's; tie: (begins, ends) or None
Sound = namedtuple("Sound", "channel program volume pan transpose")  # pan may be None


class Staff:
    def __init__(self, idx, layout):
        self.idx = idx
        if layout is None:
            self.name, self.sound = "", None
        else:
            name, self.sound = layout
            self.name = "Stimme %d" % (idx + 1) if name is None else name
        self.events = []  # (kind, payload) in order


os_reason = q2m_options.os_reason


def archive_reason(e):
    """The German reason of a failure of the zip library."""
    text = str(e)
    if isinstance(e, zlib.error):
        why = "die gepackten Daten des Notenblatts sind beschädigt"
    elif isinstance(e, EOFError):
        why = "das Notenblatt endet vor seinem Ende"
    elif text.startswith("Bad CRC-32"):
        why = "die Prüfsumme des Notenblatts stimmt nicht"
    elif text.startswith("Overlapped entries"):
        why = "Einträge des Archivs überlappen sich"
    elif text.startswith("File is not a zip file"):
        why = "das ist kein Zip-Archiv"
    else:
        why = "das Zip-Archiv ist beschädigt"
    return why


def read_score(path):
    """The staves of the score in the archive at path, each with its events
    over all systems."""
    reader = ScoreReader(path)
    try:
        with zipfile.ZipFile(path) as z:
            try:
                info = z.getinfo("score.xml")
            except KeyError:
                raise ConvertError("Die Datei '%s' ist kein QntXML-Archiv (es enthält kein Notenblatt "
                                   "'score.xml')." % path)
            if info.flag_bits & 0x1:
                raise ConvertError("Die Datei '%s' ist kein QntXML-Archiv (das Notenblatt ist "
                                   "verschlüsselt)." % path)
            # Other methods decompress a whole chunk before its size is seen.
            if info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                raise ConvertError("Die Datei '%s' ist kein QntXML-Archiv (das Notenblatt ist mit dem "
                                   "Verfahren %d gepackt, gelesen werden nur ungepackte und mit Deflate "
                                   "gepackte)." % (path, info.compress_type))
            if info.file_size > MAX_SCORE_BYTES:
                raise too_large(path)
            with z.open(info) as f:
                size = 0
                while True:
                    # The size in the directory may lie: never read more.
                    piece = f.read(65536)
                    if not piece:
                        break
                    size += len(piece)
                    if size > MAX_SCORE_BYTES:
                        raise too_large(path)
                    reader.feed(piece)
    except ConvertError:
        raise
    except (OSError, EOFError, KeyError, ValueError, RuntimeError, NotImplementedError,
            zipfile.BadZipFile, zlib.error) as e:
        if isinstance(e, OSError) and not isinstance(e, zipfile.BadZipFile) and e.errno:
            raise ConvertError("Die Datei '%s' kann nicht gelesen werden: %s." % (path, os_reason(e)))
        raise ConvertError("Die Datei '%s' ist kein QntXML-Archiv (%s)." % (path, archive_reason(e)))
    return reader.close()


def too_large(path):
    return ConvertError("Die Datei '%s' enthält ein Notenblatt von mehr als %d MB." % (path, MAX_SCORE_BYTES >> 20))


# The elements the conversion reads, by the element they stand in; the
# flag tells whether only the first of that name counts. Anything else is
# passed over and not kept.
(DOC, SCORE, LAYOUT, LAYOUT_STAVES, STAFF_LAYOUT, SOUND, SYSTEMS, SYSTEM, SYSTEM_STAVES, STAFF,
 VOICES, VOICE, OBJECTS, SIGN, CHORD, REST, DURATION, TUPLET, HEADS, HEAD, ALTER, TIE, DRAW_OBJECTS,
 SYMBOL, SYMBOL_PART, SYMBOL_TRANSPOSABLE, SYMBOL_CONTENT) = range(27)
STRUCTURE = {
    SCORE: {"layout": (LAYOUT, True), "systems": (SYSTEMS, True)},
    LAYOUT: {"staves": (LAYOUT_STAVES, True)},
    LAYOUT_STAVES: {"staffLayout": (STAFF_LAYOUT, False)},
    STAFF_LAYOUT: {"sound": (SOUND, True)},
    SYSTEMS: {"system": (SYSTEM, False)},
    SYSTEM: {"staves": (SYSTEM_STAVES, True)},
    SYSTEM_STAVES: {"staff": (STAFF, False)},
    STAFF: {"voices": (VOICES, True)},
    VOICES: {"voice": (VOICE, False)},
    VOICE: {"noteObjects": (OBJECTS, True)},
    OBJECTS: {"chord": (CHORD, False), "rest": (REST, False), "clefSign": (SIGN, False),
              "keySign": (SIGN, False), "timeSign": (SIGN, False), "barline": (SIGN, False)},
    CHORD: {"duration": (DURATION, True), "heads": (HEADS, True), "drawObjects": (DRAW_OBJECTS, True)},
    REST: {"duration": (DURATION, True), "drawObjects": (DRAW_OBJECTS, True)},
    DURATION: {"tuplet": (TUPLET, True)},
    HEADS: {"head": (HEAD, False)},
    HEAD: {"alter": (ALTER, True), "tie": (TIE, True)},
    DRAW_OBJECTS: {"drawObj": (SYMBOL, False)},
}
NOTHING = {}
SKIPPED = [None, None, None]  # the frame of an element that is passed over
SIGN_ATTRIBUTE = {"clefSign": "clef", "keySign": "fifths", "timeSign": "time", "barline": None}
# The parts of a drawn chord symbol and the one attribute each keeps.
SYMBOL_PARTS = {"drawObj": "base", "group": None, "transposable": "base", "text": None, "font": "face",
                "content": None}


def attribute(attrs, name, longest=MAX_VALUE_CHARS):
    """The value of the attribute name, cut after longest characters: what
    is longer is wrong anyway, and stays so."""
    for i in range(0, len(attrs), 2):
        if attrs[i] == name:
            return attrs[i + 1][:longest]
    return None


class Symbol:
    """A chord symbol while it is read: of a transposable symbol only the
    drawing of its own root is kept."""
    def __init__(self, note):
        self.note = note
        self.builder = ET.TreeBuilder()
        self.builder.start("drawObj", {})
        self.parts = self.texts = self.chars = 0
        self.bracket = False
        self.transposable = False
        self.root = None
        self.chosen = False


# Tokens in the bytes: "<" starts every tag, comment, instruction and CDATA
# section, and no text holds one; within the last three a "<" starts
# nothing, and a tag ends at its first ">" outside its quoted values, which
# hold no "<".
SPECIAL = re.compile(rb"<(?:!--|!\[CDATA\[|\?)")
SPECIAL_ENDS = {b"<!--": b"-->", b"<![CDATA[": b"]]>", b"<?": b"?>"}
TAG = re.compile(rb"""<(?:[^"'<>]+|"[^"<]*(?:"|\Z)|'[^'<]*(?:'|\Z))*""")
NOT_ASCII = bytes([0] + [255] * 255)  # of a UTF-16 character's high byte


class TokenSizes:
    """Refuses a tag, comment or instruction and a text (or CDATA section)
    of more than MAX_TOKEN_BYTES undecoded bytes, however they lie across
    the pieces the parser is given. What begins and ends within one piece
    is no longer than the piece, so only what runs over a piece's end is
    followed until it ends: each piece costs a few searches, not one a
    token."""

    def __init__(self, bad):
        self.bad = bad
        self.fed = 0
        self.unit = None      # bytes of a character: 1, or 2 in UTF-16
        self.big_endian = False
        self.markup = False   # what runs at the end: markup, or a text
        self.start = 0        # where it begins
        self.kept = b""       # the markup's bytes so far

    def check(self, piece):
        if self.unit is None:
            head = piece[:2]
            self.unit = 2 if head in (b"\xff\xfe", b"<\x00", b"\xfe\xff", b"\x00<") else 1
            self.big_endian = head in (b"\xfe\xff", b"\x00<")
        unit = self.unit
        base, data = (self.start, self.kept + piece) if self.markup else (self.fed, piece)
        self.fed += len(piece)
        view = self.characters(data)
        # What ran over the end of the last piece: the markup it ended in,
        # or a text.
        if self.markup:
            end, cdata = self.markup_end(view, 0)
            if end is None:
                return self.keep_markup(data, 0, base, cdata)
            self.too_long(base + unit * end - self.start, cdata)
            at = view.find(b"<", end)
            if at < 0:
                return self.keep_text(base + unit * end, base + unit * len(view))
        else:
            at = view.find(b"<")
            if at < 0:
                return self.keep_text(self.start, base + unit * len(view))
            self.too_long(base + unit * at - self.start, True)
        # What runs over this piece's end: after the last "<" that does not
        # lie in a comment, instruction or CDATA section.
        while True:
            special = SPECIAL.search(view, at)
            if special is None:
                break
            end, cdata = self.markup_end(view, special.start())
            if end is None:
                return self.keep_markup(data, special.start(), base, cdata)
            at = view.find(b"<", end)
            if at < 0:
                return self.keep_text(base + unit * end, base + unit * len(view))
        last = view.rfind(b"<", at)
        end, cdata = self.markup_end(view, last)
        if end is None:
            return self.keep_markup(data, last, base, cdata)
        return self.keep_text(base + unit * end, base + unit * len(view))

    def characters(self, data):
        """data with one byte a character, an ASCII one as it is, any other
        as 255: only ASCII characters delimit tokens."""
        if self.unit == 1:
            return data
        if len(data) % 2:
            data = data[:-1]  # half a character: the parser refuses it
        low, high = (data[1::2], data[0::2]) if self.big_endian else (data[0::2], data[1::2])
        return (int.from_bytes(low, "little") | int.from_bytes(high.translate(NOT_ASCII), "little")).to_bytes(
            len(low), "little")

    @staticmethod
    def markup_end(view, at):
        """Where the markup at view[at] ends, None when it runs on past the
        view; and whether it is a CDATA section."""
        special = SPECIAL.match(view, at)
        if special:
            close = SPECIAL_ENDS[special.group()]
            end = view.find(close, special.end())
            return (None if end < 0 else end + len(close)), close == b"]]>"
        end = TAG.match(view, at).end()
        if end == len(view):
            return None, False
        # At its ">", or at a "<" the parser refuses.
        return (end + 1 if view[end] == ord(">") else end), False

    def keep_markup(self, data, at, base, cdata):
        self.markup = True
        self.start = base + self.unit * at
        self.kept = data[self.unit * at:]
        # Not ended after MAX_TOKEN_BYTES: at least one more is to come.
        if self.fed - self.start >= MAX_TOKEN_BYTES:
            self.too_long(MAX_TOKEN_BYTES + 1, cdata)

    def keep_text(self, start, end):
        self.markup, self.kept, self.start = False, b"", start
        self.too_long(end - start, True)

    def too_long(self, length, text):
        if length > MAX_TOKEN_BYTES:
            raise self.bad(("ein Text ist länger als %d Bytes" if text else
                            "eine Auszeichnung ist länger als %d Bytes") % MAX_TOKEN_BYTES)


class ScoreReader:
    """Reads score.xml piece by piece. A document type is refused by the
    parser itself (QntXML has none, and its entities could blow up in any
    encoding); so are an encoding the parser does not read by itself, a
    namespace other than QntXML's, nesting deeper than MAX_DEPTH, more than
    MAX_ITEMS elements and attributes, a name, tag, comment or text longer
    than the program writes by far, and more of anything than its limit,
    each as soon as it is seen."""
    def __init__(self, path):
        self.path = path
        # The names of elements and attributes; the parser keeps a table of
        # them, too, that would grow with every new one. Without namespace
        # processing no name grows by a namespace: the one namespace is
        # checked here.
        self.names = {}
        self.checked_names = 0
        self.declares = False  # "xmlns" is one of the names
        self.parser = parser = expat.ParserCreate(intern=self.names)
        parser.SetParamEntityParsing(expat.XML_PARAM_ENTITY_PARSING_NEVER)
        parser.buffer_text = True
        parser.ordered_attributes = True
        parser.XmlDeclHandler = self.declaration
        parser.StartDoctypeDeclHandler = self.doctype
        parser.EntityDeclHandler = self.doctype
        parser.CommentHandler = self.comment
        parser.ProcessingInstructionHandler = self.instruction
        self.read_elements()
        self.items = 0
        self.tokens = TokenSizes(self.bad)
        self.stack = [[DOC, None, None]]  # mode, names seen once or own name, what it fills
        self.skipped = 0  # depth below an element that is passed over
        self.shared = {}
        self.signs = {}
        # Each text checked once: its value stands for it.
        self.tempos = Memo(tempo_value)
        self.note_values = Memo(note_value)
        self.dots = Memo(lambda text: int_text(text, 0, MAX_DOTS, 0, "die Punktierung"))
        self.pitches = Memo(musicxml_pitch)
        self.alters = Memo(lambda text: int_text(text, -2, 2, 0, "die Alteration"))
        self.layouts = []
        self.staves = []  # the events of each staff over all systems
        self.systems = None
        self.notes = self.symbols = self.comments = 0
        self.staff_signs = 0  # of the staff of a system being read

    def bad(self, why):
        return ConvertError("Die Datei '%s' enthält kein gültiges QntXML (%s)." % (self.path, why))

    def share(self, value):
        return self.shared.setdefault(value, value)

    def read_elements(self):
        self.parser.StartElementHandler = self.start
        self.parser.EndElementHandler = self.end

    def feed(self, data):
        at = 0
        try:
            while at < len(data):
                # Large pieces from the first byte: the parser reads an
                # unfinished tag or comment again from its start with every
                # piece, so small ones make a long one cost its square.
                piece = data[at:at + PIECE_BYTES]
                self.tokens.check(piece)
                self.parser.Parse(piece, False)
                at += len(piece)
        except expat.ExpatError as e:
            raise self.parse_error(e)

    def parse_error(self, e):
        if e.code == NO_MEMORY:
            return MemoryError()
        text = EXPAT_TEXTS.get(e.code)
        if text is None:
            text = "Fehler %d des XML-Lesers" % e.code
        return self.bad("%s in Zeile %d, Spalte %d" % (text, e.lineno, e.offset + 1))

    def close(self):
        try:
            self.parser.Parse(b"", True)
        except expat.ExpatError as e:
            raise self.parse_error(e)
        if not self.systems:
            raise ConvertError("Das Notenblatt enthält keine Systeme.")
        count = max(len(self.staves), len(self.layouts))
        # MusicXML has no score without a part.
        if not count:
            raise ConvertError("Das Notenblatt enthält keine Notenzeile.")
        staves = [Staff(i, self.layouts[i] if i < len(self.layouts) else None) for i in range(count)]
        for s, events in zip(staves, self.staves):
            s.events = events
        return staves

    def doctype(self, *_):
        raise self.bad("Dokumenttyp-Deklaration")

    def declaration(self, version, encoding, standalone):
        # Called before the parser looks for any other encoding: Python's
        # codecs would read the rest, with their warnings and errors.
        if encoding is not None and encoding.upper() not in ENCODINGS:
            raise ConvertError("Die Datei '%s' enthält kein gültiges QntXML (die Zeichenkodierung '%s' "
                               "wird nicht gelesen, nur %s)." % (self.path, encoding[:40], ", ".join(ENCODINGS)))

    def comment(self, text):
        if len(self.names) != self.checked_names:
            self.check_names()
        self.comments += 1
        if self.comments > MAX_COMMENTS:
            raise self.bad("mehr als %d Kommentare" % MAX_COMMENTS)
        if len(text) > MAX_NOTE_CHARS:
            raise self.bad("ein Kommentar ist länger als %d Zeichen" % MAX_NOTE_CHARS)

    def instruction(self, target, text):
        # The program writes none; a target would be a name like any other.
        raise self.bad("eine Verarbeitungsanweisung")

    def check_names(self):
        """Checks the names the parser has seen since the last call: each
        enters the table once."""
        names = list(self.names)
        if len(names) > MAX_NAMES:
            raise self.bad("mehr als %d verschiedene Namen" % MAX_NAMES)
        for name in names[self.checked_names:]:
            if len(name) > MAX_XML_NAME_CHARS:
                raise self.bad("ein Name ist länger als %d Zeichen" % MAX_XML_NAME_CHARS)
            prefix, colon, _ = name.partition(":")
            if prefix == "xmlns":
                self.declares = True
                if colon:
                    raise self.bad("ein fremder Namensraum")
            elif colon and prefix != "xml":
                raise self.bad("das Präfix '%s' ohne Namensraum" % prefix)
        self.checked_names = len(names)

    def check_namespace(self, attrs):
        for i in range(0, len(attrs), 2):
            if attrs[i] == "xmlns" and attrs[i + 1] != QNTXML_NAMESPACE:
                raise self.bad("ein fremder Namensraum")

    def refuse(self, depth):
        if depth > MAX_DEPTH:
            raise self.bad("zu tief verschachtelt")
        raise self.bad("mehr als %d Elemente und Attribute" % MAX_ITEMS)

    def skip_start(self, tag, attrs):
        if len(self.names) != self.checked_names:
            self.check_names()
        if self.declares and "xmlns" in attrs:
            self.check_namespace(attrs)
        self.skipped += 1
        self.items += 1 + len(attrs) // 2
        depth = len(self.stack) - 1 + self.skipped
        if self.items > MAX_ITEMS or depth > MAX_DEPTH:
            self.refuse(depth)

    def skip_end(self, tag):
        self.skipped -= 1
        if self.skipped < 0:  # the element passed over ends
            self.skipped = 0
            self.read_elements()
            self.stack.pop()

    def start(self, tag, attrs):
        if len(self.names) != self.checked_names:
            self.check_names()
        if self.declares and "xmlns" in attrs:
            self.check_namespace(attrs)
        stack = self.stack
        self.items += 1 + len(attrs) // 2
        if self.items > MAX_ITEMS or len(stack) > MAX_DEPTH:
            self.refuse(len(stack))
        parent = stack[-1]
        if parent is SKIPPED:
            # Below an element that is passed over only the depth is
            # followed, by handlers that do nothing else.
            self.skipped = 1
            self.parser.StartElementHandler = self.skip_start
            self.parser.EndElementHandler = self.skip_end
            return
        mode = parent[0]
        name = tag
        if mode >= SYMBOL:
            self.symbol_part(parent, name, attrs)
            return
        if mode == DOC:
            if name != "score":
                raise ConvertError("Die Datei '%s' enthält kein QntXML-Notenblatt." % self.path)
            stack.append([SCORE, set(), None])
            return
        found = STRUCTURE.get(mode, NOTHING).get(name)
        if found is None:
            stack.append(SKIPPED)
            return
        mode, once = found
        if once:
            if name in parent[1]:
                stack.append(SKIPPED)
                return
            parent[1].add(name)
        frame = [mode, set(), parent[2]]
        stack.append(frame)
        if mode == STAFF_LAYOUT:
            if len(self.layouts) == MAX_STAVES:
                raise ConvertError("Das Notenblatt enthält mehr als %d Notenzeilen." % MAX_STAVES)
            description = attribute(attrs, "description", MAX_NAME_CHARS + 1)
            if description is not None and len(description) > MAX_NAME_CHARS:
                raise ConvertError("Der Name der Notenzeile %d ist länger als %d Zeichen."
                                   % (len(self.layouts) + 1, MAX_NAME_CHARS))
            frame[2] = [description, None]
            self.layouts.append(frame[2])
        elif mode == SOUND:
            parent[2][1] = Sound(int_value(attrs, "preferredChannel", 1, 16, 1, "den Midi-Kanal"),
                                 int_value(attrs, "instr", 0, 127, 0, "das Midi-Instrument"),
                                 int_value(attrs, "volume", 0, 127, 100, "die Lautstärke"),
                                 int_value(attrs, "panorama", -64, 63, None, "das Panorama"),
                                 int_value(attrs, "transpose", -MAX_TRANSPOSE, MAX_TRANSPOSE, 0,
                                           "die Transposition"))
        elif mode == SYSTEMS:
            self.systems = 0
        elif mode == SYSTEM:
            if self.systems == MAX_SYSTEMS:
                raise ConvertError("Das Notenblatt enthält mehr als %d Systeme." % MAX_SYSTEMS)
            frame[2] = (self.systems, self.tempos[attribute(attrs, "tempo")])
            self.systems += 1
        elif mode == SYSTEM_STAVES:
            frame[2] = [parent[2], 0]  # the system, its staves so far
        elif mode == STAFF:
            system, idx = parent[2]
            if idx == MAX_STAVES:
                raise ConvertError("Das Notenblatt enthält mehr als %d Notenzeilen." % MAX_STAVES)
            parent[2][1] = idx + 1
            if idx == len(self.staves):
                self.staves.append([])
            events = self.staves[idx]
            # The time of a staff's first system is its time.
            time = attribute(attrs, "defaultTime") if not events else None
            time = time_signature(time) if time else None
            events.append(self.share(("system", system + (time,))))
            frame[2] = events
            self.staff_signs = 0
        elif mode == SIGN:
            self.staff_signs += 1
            if self.staff_signs > MAX_STAFF_SIGNS:
                raise ConvertError("Eine Notenzeile eines Systems enthält mehr als %d Schlüssel, Vorzeichen, "
                                   "Taktarten und Taktstriche." % MAX_STAFF_SIGNS)
            key = SIGN_ATTRIBUTE[name]
            text = attribute(attrs, key) if key else None
            # Each text is read once; its value stands for it.
            shared = self.signs.get((name, text))
            if shared is None:
                shared = self.signs[name, text] = (name, sign_value(name, text))
                if len(self.signs) > MAX_SIGNS:
                    raise ConvertError("Das Notenblatt enthält mehr als %d verschiedene Schlüssel, Vorzeichen "
                                       "und Taktarten." % MAX_SIGNS)
            parent[2].append(shared)
        elif mode == CHORD or mode == REST:
            if mode == REST:
                self.count_note()
            # kind, tempo, duration, heads, symbols, the staff's events, brackets
            frame[2] = [name, self.tempos[attribute(attrs, "tempo")], None, [], [], parent[2], 0]
        elif mode == DURATION:
            frame[2][2] = [self.note_values[attribute(attrs, "base")], self.dots[attribute(attrs, "dots")], False]
        elif mode == TUPLET:
            frame[2][2][2] = True
        elif mode == HEAD:
            self.count_note()
            step, octave = self.pitches[attribute(attrs, "pitch")]
            frame[2] = [step, 0, octave, None]
            parent[2][3].append(frame[2])
        elif mode == ALTER:
            parent[2][1] = self.alters[attribute(attrs, "step")]
        elif mode == TIE:
            parent[2][3] = (attribute(attrs, "begin") == "true", attribute(attrs, "end") == "true")
        elif mode == SYMBOL:
            frame[2] = Symbol(parent[2])

    def count_note(self):
        self.notes += 1
        if self.notes > MAX_NOTES:
            raise ConvertError("Das Notenblatt enthält mehr als %d Noten und Pausen." % MAX_NOTES)

    def symbol_part(self, parent, name, attrs):
        symbol = parent[2]
        if name == "bracket":
            symbol.bracket = True
            note = symbol.note
            note[6] += 1
            if note[6] > 1:
                raise ConvertError("Eine Note oder Pause trägt mehr als eine Triolenklammer.")
            self.stack.append(SKIPPED)
            return
        keep = SYMBOL_PARTS.get(name, False)
        if keep is False:
            self.stack.append(SKIPPED)
            return
        value = attribute(attrs, keep) if keep else None
        mode = SYMBOL_PART
        if parent[0] == SYMBOL_TRANSPOSABLE and name == "drawObj":
            # Its first drawing of the symbol's own root.
            if symbol.chosen or value != symbol.root:
                self.stack.append(SKIPPED)
                return
            symbol.chosen = True
        elif name == "transposable" and not symbol.transposable:
            symbol.transposable = True
            symbol.root = value
            mode = SYMBOL_TRANSPOSABLE
        elif name == "content":
            mode = SYMBOL_CONTENT
            self.parser.CharacterDataHandler = self.text
        symbol.parts += 1
        if symbol.parts > MAX_SYMBOL_PARTS:
            raise ConvertError("Ein Akkordsymbol besteht aus mehr als %d Teilen." % MAX_SYMBOL_PARTS)
        if name == "text":
            symbol.texts += 1
            if symbol.texts > MAX_SYMBOL_TEXTS:
                raise ConvertError("Ein Akkordsymbol besteht aus mehr als %d Texten." % MAX_SYMBOL_TEXTS)
        symbol.builder.start(name, {keep: value} if value is not None else {})
        self.stack.append([mode, name, symbol])

    def text(self, data):
        frame = self.stack[-1]
        if frame[0] != SYMBOL_CONTENT:  # in an element within the content
            return
        symbol = frame[2]
        symbol.chars += len(data)
        if symbol.chars > MAX_SYMBOL_CHARS:
            raise ConvertError("Der Text eines Akkordsymbols ist länger als %d Zeichen." % MAX_SYMBOL_CHARS)
        symbol.builder.data(data)

    def end(self, tag):
        frame = self.stack.pop()
        if frame is SKIPPED:
            return
        mode = frame[0]
        if mode > SYMBOL:
            frame[2].builder.end(frame[1])
            # Text is read in a symbol's content only.
            self.parser.CharacterDataHandler = self.text if self.stack[-1][0] == SYMBOL_CONTENT else None
        elif mode == SYMBOL:
            self.end_symbol(frame[2])
        elif mode == CHORD or mode == REST:
            kind, tempo, duration, heads, symbols, events, _ = frame[2]
            if mode == CHORD and not heads:
                self.count_note()
            if duration is None:
                raise ConvertError("Eine Note ohne Dauer.")
            symbols = [s for s in symbols if s]  # those that draw a text
            share = self.share
            note = Note(tempo, share(tuple(duration)), share(tuple(share(Head(*h)) for h in heads)),
                        tuple(symbols))
            events.append(share((kind, share(note))) if not symbols else (kind, note))

    def end_symbol(self, symbol):
        symbol.builder.end("drawObj")
        obj = symbol.builder.close()
        if symbol.bracket:  # a triplet's bracket
            return
        # Every symbol counts, whatever it draws: one without text costs
        # its reading all the same.
        note_symbols = symbol.note[4]
        note_symbols.append(chord_symbol(obj))
        if len(note_symbols) > MAX_SYMBOLS_PER_NOTE:
            raise ConvertError("Eine Note oder Pause trägt mehr als %d Akkordsymbole." % MAX_SYMBOLS_PER_NOTE)
        self.symbols += 1
        if self.symbols > MAX_SYMBOLS:
            raise ConvertError("Das Notenblatt enthält mehr als %d Akkordsymbole." % MAX_SYMBOLS)


def note_value(base):
    """The denominator of a note value "1/N"."""
    m = re.fullmatch(r"1/([0-9]{1,3})", base or "")
    if not m or int(m.group(1)) not in NOTE_TYPES:
        raise ConvertError("Ungültige Notendauer '%s'." % (base or ""))
    return int(m.group(1))


def duration_of(duration):
    """Length in whole notes, the note type and its dots and triplet flag."""
    den, dots, triplet = duration
    length = Fraction(1, den)
    add = length
    for _ in range(dots):
        add /= 2
        length += add
    if triplet:
        length = length * 2 / 3
    return length, den, dots, triplet


def chord_symbol(obj):
    """(root, suffix, bass, text) of a chord symbol's drawing; root None when
    the symbol does not carry it."""
    trans = obj.find(".//transposable")
    chosen = obj
    root = None
    if trans is not None:
        root = trans.get("base")
        for sub in trans:
            if sub.tag == "drawObj" and sub.get("base") == root:
                chosen = sub
                break
    parts = []
    for text in chosen.iter("text"):
        font = text.find("font")
        content = text.find("content")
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


def musicxml_pitch(pitch):
    """(step, octave) of a QntXML pitch in MusicXML's terms. QntXML counts
    middle C (MIDI 60) as C5, MusicXML as C4; both name the octave of the
    step, so an alteration across the octave (B#, Cb) keeps it."""
    pitch = pitch or ""
    m = re.fullmatch(r"([A-G])(-?[0-9]{1,3})", pitch)
    if not m:
        raise ConvertError("Ungültige Tonhöhe '%s'." % pitch[:40])
    octave = int(m.group(2)) - 1
    if not MIN_OCTAVE <= octave <= MAX_OCTAVE:
        raise ConvertError("Die Tonhöhe '%s' liegt in der Oktave %d von MusicXML, MusicXML schreibt nur die "
                           "Oktaven %d bis %d (C4 ist das mittlere C)." % (pitch, octave, MIN_OCTAVE, MAX_OCTAVE))
    return m.group(1), octave


def sign_value(name, text):
    """A clef as (sign, line, octave change), a key's fifths, a time as
    (beats, beat type); a bar line has none."""
    if name == "clefSign":
        clef = "treble" if text is None else text
        sign, line, _ = CLEFS.get(clef.rstrip("+-"), ("G", 2, 0))
        return sign, line, -1 if clef.endswith("-") else (1 if clef.endswith("+") else 0)
    if name == "keySign":
        return int_text(text, -7, 7, 0, "die Vorzeichen")
    if name == "timeSign":
        return time_signature(text or "")
    return None


# What XML 1.0 allows in a document. A control character pasted into a name,
# a lone surrogate or U+FFFE would make the file unreadable for every reader.
NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")
TEXT_ESCAPES = (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"),
                # A reader turns a carriage return as it stands into a line feed.
                ("\r", "&#13;"))
ATTRIBUTE_ESCAPES = TEXT_ESCAPES + (('"', "&quot;"), ("\n", "&#10;"), ("\t", "&#09;"))


def xml_chars(text):
    """text without the characters XML does not allow."""
    if text.isascii() and text.isprintable():
        return text
    return NOT_XML.sub("", text)


def xml_escaped(text, escapes=TEXT_ESCAPES):
    """text as a document holds it: the one way every text and attribute
    value reaches the output."""
    text = xml_chars(text)
    for c, e in escapes:
        if c in text:
            text = text.replace(c, e)
    return text


def attributes_text(attrs):
    return "".join(' %s="%s"' % (name, xml_escaped(value, ATTRIBUTE_ESCAPES)) for name, value in attrs)


def name_text(name):
    """A file name as text: its bytes that are no UTF-8 are taken as
    Latin-1, as the program's own writer takes them."""
    return re.sub("[\udc80-\udcff]", lambda m: chr(ord(m.group()) - 0xdc00), name)


class XmlWriter:
    """Writes a document element by element as it is produced, so that
    memory does not grow with the score: two blanks of indentation a level,
    an element without content as "<name />", a text on the element's line
    (the layout of ElementTree's indent and tostring)."""
    FLUSH_PARTS = 4096

    def __init__(self, out):
        self.out = out
        self.parts = []
        self.open = []       # names of the open elements
        self.pending = None  # the start tag of the innermost while it has no child
        self.indents = ["\n" + "  " * level for level in range(MAX_DEPTH)]

    def child(self):
        parts = self.parts
        if self.pending is not None:
            parts.append(self.pending + ">")
            self.pending = None
        if self.open:
            parts.append(self.indents[len(self.open)])

    def start(self, name, attrs=()):
        self.child()
        self.pending = "<" + name + attributes_text(attrs) if attrs else "<" + name
        self.open.append(name)

    def end(self):
        name = self.open.pop()
        parts = self.parts
        if self.pending is not None:
            parts.append(self.pending + " />")
            self.pending = None
        else:
            parts.append(self.indents[len(self.open)] + "</" + name + ">")
        if len(parts) > self.FLUSH_PARTS:
            self.flush()

    def leaf(self, name, text=None, attrs=()):
        self.child()
        tag = "<" + name + attributes_text(attrs) if attrs else "<" + name
        text = xml_escaped(text) if text else text
        if text:
            self.parts.append("%s>%s</%s>" % (tag, text, name))
        else:
            self.parts.append(tag + " />")

    def flush(self):
        self.out.write("".join(self.parts))
        self.parts = []


class Memo(dict):
    """The values of a function by argument, of the first MEMO_KEYS: a
    score repeats few texts and durations. A function that raises keeps
    nothing."""
    def __init__(self, function):
        super().__init__()
        self.function = function

    def __missing__(self, key):
        value = self.function(key)
        if len(self) < MEMO_KEYS:
            self[key] = value
        return value


def write_part(w, staff, opts, divisions, durations, system_tempo=True):
    """Writes the part of a staff into w, within its open part element."""
    time_num, time_den = 4, 4
    bar_len = Fraction(1)
    measure_no = 0
    measure = False  # whether a measure is open
    filled = Fraction(0)
    pending_attrs = {}
    pending_print = False
    pending_tempo = None
    tuplet_left = 0
    ended = False
    last_tempo = None
    written_key = 0
    leaf = w.leaf

    def new_measure():
        nonlocal measure, measure_no, filled, pending_print, pending_tempo
        if measure:
            w.end()
        measure_no += 1
        w.start("measure", (("number", str(measure_no)),))
        measure = True
        filled = Fraction(0)
        if pending_print and measure_no > 1 and opts["systemBreaks"]:
            leaf("print", None, (("new-system", "yes"),))
        pending_print = False
        flush_attributes()
        if pending_tempo is not None:
            put_tempo(pending_tempo)
            pending_tempo = None

    def flush_attributes():
        nonlocal pending_attrs, written_key
        if not pending_attrs or not measure:
            return
        w.start("attributes")
        if measure_no == 1 or "divisions" in pending_attrs:
            leaf("divisions", str(divisions))
        if "key" in pending_attrs:
            written_key = pending_attrs["key"]
            w.start("key")
            leaf("fifths", str(pending_attrs["key"]))
            w.end()
        if "time" in pending_attrs:
            w.start("time")
            leaf("beats", str(pending_attrs["time"][0]))
            leaf("beat-type", str(pending_attrs["time"][1]))
            w.end()
        if "clef" in pending_attrs:
            sign, line, octave = pending_attrs["clef"]
            w.start("clef")
            leaf("sign", sign)
            leaf("line", str(line))
            if octave:
                leaf("clef-octave-change", str(octave))
            w.end()
        if "transpose" in pending_attrs:
            # Sounding = written + chromatic; octaves go to octave-change.
            semis = pending_attrs["transpose"]
            octaves = int(semis / 12)
            rest = semis - 12 * octaves
            w.start("transpose")
            leaf("diatonic", str(diatonic_steps(written_key, rest)))
            leaf("chromatic", str(rest))
            if octaves:
                leaf("octave-change", str(octaves))
            w.end()
        w.end()
        pending_attrs = {}

    def put_tempo(tempo):
        # One mark, and another only where the tempo changes.
        nonlocal last_tempo
        if last_tempo is not None and abs(tempo - last_tempo) < 1e-6:
            return
        last_tempo = tempo
        w.start("direction", (("placement", "above"),))
        w.start("direction-type")
        w.start("metronome")
        leaf("beat-unit", "quarter")
        leaf("per-minute", fmt_num(tempo))
        w.end()
        w.end()
        leaf("sound", None, (("tempo", fmt_num(tempo)),))
        w.end()

    def put_harmony(symbol):
        root, suffix, bass, text = symbol
        ra = step_alter(root) if root else None
        if ra is None:
            w.start("direction", (("placement", "above"),))
            w.start("direction-type")
            leaf("words", text)
            w.end()
            w.end()
            return
        w.start("harmony")
        w.start("root")
        leaf("root-step", ra[0])
        if ra[1]:
            leaf("root-alter", str(ra[1]))
        w.end()
        kind = KINDS.get(suffix)
        leaf("kind", kind if kind else "other", (("text", suffix),))
        ba = step_alter(bass.replace("H", "B")) if bass else None
        if ba:
            w.start("bass")
            leaf("bass-step", ba[0])
            if ba[1]:
                leaf("bass-alter", str(ba[1]))
            w.end()
        w.end()

    first = True
    for kind, payload in staff.events:
        if ended:
            break
        if kind == "system":
            si, tempo, default_time = payload
            pending_print = True
            if default_time and first:
                time_num, time_den = default_time
                bar_len = Fraction(time_num, time_den)
            if tempo is not None and system_tempo:
                pending_tempo = tempo
            if first:
                first = False
                pending_attrs["divisions"] = divisions
                if staff.sound is not None and staff.sound.transpose:
                    pending_attrs["transpose"] = staff.sound.transpose
            continue
        if kind == "clefSign":
            if not measure or filled == 0:
                pending_attrs["clef"] = payload
            continue
        if kind == "keySign":
            pending_attrs["key"] = payload
            continue
        if kind == "timeSign":
            time_num, time_den = payload
            bar_len = Fraction(time_num, time_den)
            pending_attrs["time"] = (time_num, time_den)
            continue
        if kind == "barline":
            if measure:
                w.start("barline", (("location", "right"),))
                leaf("bar-style", "light-heavy")
                w.end()
            ended = True
            continue
        if kind not in ("chord", "rest"):
            continue
        length, den, dots, triplet = durations[payload.duration]
        if not measure or filled >= bar_len:
            new_measure()
        elif pending_attrs:
            flush_attributes()
        if pending_tempo is not None:
            put_tempo(pending_tempo)
            pending_tempo = None
        if payload.tempo is not None:
            put_tempo(payload.tempo)
        if opts["chordSymbols"]:
            for symbol in payload.symbols:
                put_harmony(symbol)
        ticks = length * 4 * divisions
        if ticks.denominator != 1:
            raise ConvertError("Notendauer passt nicht zur Teilung.")
        duration = str(ticks.numerator)
        note_type = NOTE_TYPES[den]
        heads = payload.heads
        if kind == "rest" or not heads:
            heads = (None,)
        starts_triplet = False
        if triplet:
            if tuplet_left == 0:
                tuplet_left = 3
                starts_triplet = True
            tuplet_left -= 1
        for hi, head in enumerate(heads):
            w.start("note")
            if hi > 0:
                leaf("chord")
            ties = []
            if head is None:
                leaf("rest")
            else:
                w.start("pitch")
                leaf("step", head.step)
                if head.alter:
                    leaf("alter", str(head.alter))
                leaf("octave", str(head.octave))
                w.end()
                if head.tie is not None:
                    if head.tie[0]:
                        ties.append("start")
                    if head.tie[1]:
                        ties.append("stop")
            leaf("duration", duration)
            for t in ties:
                leaf("tie", None, (("type", t),))
            leaf("type", note_type)
            for _ in range(dots):
                leaf("dot")
            if triplet:
                w.start("time-modification")
                leaf("actual-notes", "3")
                leaf("normal-notes", "2")
                w.end()
            if ties or (triplet and hi == 0 and (starts_triplet or tuplet_left == 0)):
                w.start("notations")
                for t in ties:
                    leaf("tied", None, (("type", t),))
                if triplet and hi == 0 and starts_triplet:
                    leaf("tuplet", None, (("type", "start"), ("bracket", "yes")))
                elif triplet and hi == 0 and tuplet_left == 0:
                    leaf("tuplet", None, (("type", "stop"),))
                w.end()
            w.end()
        filled += length
    if not measure:
        new_measure()
        flush_attributes()
        w.start("note")
        leaf("rest", None, (("measure", "yes"),))
        leaf("duration", str(int(bar_len * 4 * divisions)))
        w.end()
    w.end()  # the last measure
    return measure_no


def diatonic_steps(written_fifths, chromatic):
    """The steps of a shift of chromatic semitones (-11..11) from the
    written to the sounding key. The sounding key is the program's: one of
    -6..6, six sharps or six flats after the kind of the written key; a
    shift of octaves keeps the written key."""
    if chromatic == 0:
        return 0
    sounding = (written_fifths + 7 * chromatic + 5) % 12 - 5
    if sounding == 6 and written_fifths < 0:
        sounding = -6
    # An interval of d steps and c semitones moves a key by 7c - 12d fifths.
    return (7 * chromatic - (sounding - written_fifths)) // 12


def time_signature(text):
    m = re.fullmatch(r"([0-9]{1,3})/([0-9]{1,3})", text)
    if not m or not 1 <= int(m.group(1)) <= MAX_TIME_NUMERATOR or int(m.group(2)) not in TIME_DENOMINATORS:
        raise ConvertError("Ungültige Taktart '%s'." % text[:40])
    return int(m.group(1)), int(m.group(2))


def fmt_num(v):
    return str(int(v)) if float(v).is_integer() else ("%.3f" % v).rstrip("0").rstrip(".")


def divisions_for(staves, durations):
    den = 1
    for s in staves:
        for kind, payload in s.events:
            if kind in ("chord", "rest"):
                length = durations[payload.duration][0] * 4
                den = den * length.denominator // math.gcd(den, length.denominator)
    return den


def load_options():
    try:
        return q2m_options.load(strict=True)
    except q2m_options.OptionsError as e:
        raise ConvertError(str(e))


def convert(staves, title, opts, w):
    """Writes the MusicXML of the staves into w."""
    durations = Memo(duration_of)
    divisions = divisions_for(staves, durations)
    leaf = w.leaf
    w.start("score-partwise", (("version", "3.1"),))
    w.start("work")
    # A title or composer of forbidden characters only counts as none.
    leaf("work-title", xml_chars(opts["title"]) or title)
    w.end()
    w.start("identification")
    if xml_chars(opts["composer"]):
        leaf("creator", opts["composer"], (("type", "composer"),))
    w.start("encoding")
    leaf("software", "QntToMusic (quintor sonolab)")
    w.end()
    w.end()
    w.start("part-list")
    for s in staves:
        pid = "P%d" % (s.idx + 1)
        w.start("score-part", (("id", pid),))
        leaf("part-name", s.name)
        snd = s.sound
        if snd is not None:
            w.start("score-instrument", (("id", pid + "-I1"),))
            leaf("instrument-name", s.name)
            w.end()
            w.start("midi-instrument", (("id", pid + "-I1"),))
            leaf("midi-channel", str(snd.channel))
            leaf("midi-program", str(snd.program + 1))
            leaf("volume", fmt_num(round(snd.volume * 100 / 127.0, 2)))
            if snd.pan is not None:
                leaf("pan", fmt_num(round(snd.pan * 90 / 64.0, 2)))
            w.end()
        w.end()
    w.end()
    for s in staves:
        w.start("part", (("id", "P%d" % (s.idx + 1)),))
        # The systems' tempo is the score's: marked in the first part only.
        write_part(w, s, opts, divisions, durations, system_tempo=s is staves[0])
        w.end()
    w.end()


HEADER = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
          '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
          '"http://www.musicxml.org/dtds/partwise.dtd">\n')


def write_score(staves, dst, opts, before_rename):
    """Writes dst.xml through dst.xml.part, which goes again on any
    failure: a converted score or no file at all. before_rename is called
    when the part file is complete."""
    tmp = dst + ".xml.part"

    def cannot_write(e):
        kept = ("die vorhandene Datei bleibt unverändert" if os.path.lexists(dst + ".xml")
                else "es wurde keine Datei angelegt")
        return ConvertError("Die Datei '%s.xml' kann nicht geschrieben werden: %s; %s." % (dst, os_reason(e), kept))

    try:
        out = q2m_options.open_new(tmp)
    except OSError as e:
        raise cannot_write(e)
    try:
        try:
            with out:
                out.write(HEADER)
                w = XmlWriter(out)
                convert(staves, name_text(os.path.basename(dst)), opts, w)
                w.flush()
                out.write("\n")
            before_rename()
            os.replace(tmp, dst + ".xml")
        except OSError as e:
            raise cannot_write(e)
    except BaseException:
        try:
            os.remove(tmp)
        except OSError:
            pass
        raise


def bound_memory():
    """Lowers the soft limit of the address space to what is taken now and
    MEMORY_BUDGET, as a last net for what the other limits miss. Returns
    the limit in force and how to restore the one before."""
    try:
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        with open("/proc/self/statm") as f:
            taken = int(f.read().split()[0]) * resource.getpagesize()
    except (OSError, ValueError, IndexError):
        return None, lambda: None
    limit = taken + MEMORY_BUDGET
    if hard != resource.RLIM_INFINITY:
        limit = min(limit, hard)
    if soft != resource.RLIM_INFINITY and soft <= limit:
        return soft, lambda: None
    resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
    return limit, lambda: resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


class CpuBudget:
    """The CPU time the run may take: CPU_SECONDS, or what the process's
    own limit leaves when that is less. At its soft limit the system sends
    SIGXCPU, which ends the process without a word, and SIGKILL at its hard
    limit, which nothing catches: the budget ends HEADROOM_SECONDS before
    the soft limit, which leaves the time to remove the part file and say
    why. A profiling timer counts the process's CPU time; the limits
    themselves stay as they are."""

    def __init__(self):
        self.seconds = None   # the budget once it runs
        self.running = False
        self.armed = False    # the timer and its handler are set
        self.before = None    # SIGPROF's handler before

    def start(self):
        """Raises OutOfTime at once when the limit leaves nothing."""
        try:
            soft = resource.getrlimit(resource.RLIMIT_CPU)[0]
            usage = resource.getrusage(resource.RUSAGE_SELF)
        except (OSError, ValueError):
            return
        seconds = CPU_SECONDS
        # The soft limit is never above the hard one.
        if soft != resource.RLIM_INFINITY:
            seconds = min(seconds, soft - (usage.ru_utime + usage.ru_stime) - HEADROOM_SECONDS)
        self.seconds = max(seconds, 0)
        if seconds <= 0:
            raise OutOfTime()
        try:
            # Only the main thread may take a signal: without it, no budget.
            self.before = signal.signal(signal.SIGPROF, self.expired)
            self.armed = self.running = True
            signal.setitimer(signal.ITIMER_PROF, seconds)
        except (OSError, ValueError, AttributeError):
            self.stop()

    def expired(self, signum, frame):
        # Once only, and never after stop(): a signal still on its way
        # then finds nothing to end.
        if self.running:
            self.running = False
            raise OutOfTime()

    def stop(self):
        """Ends the budget; from here on its timer raises nothing."""
        self.running = False
        if not self.armed:
            return
        self.armed = False
        signal.setitimer(signal.ITIMER_PROF, 0)
        if self.before is not None:  # else not set from Python: ours stays, and does nothing
            signal.signal(signal.SIGPROF, self.before)

    def text(self):
        """The budget in German: to a tenth of a second, a smaller one to
        its first digit that is not 0 (down to a thousandth)."""
        seconds = self.seconds or 0
        for digits in (1, 2, 3):
            units = int(seconds * 10 ** digits)
            if units:
                break
        else:
            return "die Grenze der Rechenzeit des Prozesses ist erreicht"
        whole, part = divmod(units, 10 ** digits)
        if digits == 1 and part == 0:
            return "mehr als %d s" % whole
        return "mehr als %d,%0*d s" % (whole, digits, part)


def main(argv):
    budget = CpuBudget()
    try:
        return convert_file(argv, budget)
    finally:
        budget.stop()


def convert_file(argv, budget):
    src = ""
    limit = None
    try:
        src, dst = parse_args(argv)
        # A damaged options file is told before a long read.
        opts = load_options()
        limit, restore = bound_memory()
        try:
            budget.start()
            write_score(read_score(src + ".qntx"), dst, opts, budget.stop)
        finally:
            try:
                budget.stop()
            finally:
                restore()
    except OutOfTime:
        sys.stderr.write("QntToMusic: Die Umwandlung der Datei '%s.qntx' braucht zu viel Rechenzeit (%s).\n"
                         % (src, budget.text()))
        return 2
    except ConvertError as e:
        sys.stderr.write("QntToMusic: %s\n" % e)
        return 2
    except MemoryError:
        sys.stderr.write("QntToMusic: Die Umwandlung der Datei '%s.qntx' braucht zu viel Speicher%s.\n"
                         % (src, " (mehr als %d MB)" % (limit >> 20) if limit else ""))
        return 2
    except (RecursionError, ValueError, ArithmeticError, LookupError, TypeError) as e:
        # A reader slip on input nobody foresaw: still the script's message;
        # Python's own words go to the log.
        sys.stdout.write("QntToMusic: %s: %s\n" % (type(e).__name__, str(e)[:500]))
        sys.stderr.write("QntToMusic: Die Datei '%s.qntx' kann nicht umgewandelt werden (ein unerwarteter "
                         "Fehler beim Lesen).\n" % src)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
