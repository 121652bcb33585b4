"""Builds QntXML archives for the MusicXML script's tests and benchmark:
genuine-looking scores and hostile ones (other compression methods, lying
sizes, long namespaces, names and tokens, many symbols, huge output).
"""
import io
import struct
import zipfile

NAMESPACE = "http://www.quintor-software.de/QntXML/1.0"


def zipped(data, method=zipfile.ZIP_DEFLATED, name="score.xml"):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        with z.open(name, "w") as f:
            for at in range(0, len(data), 1 << 20):
                f.write(data[at:at + (1 << 20)])
    return buf.getvalue()


def zipped_stream(chunks, method, name="score.xml"):
    """An archive of a member written chunk by chunk (a bomb never lies in
    memory whole)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        with z.open(name, "w") as f:
            for chunk in chunks:
                f.write(chunk)
    return buf.getvalue()


def lying(archive, size):
    """The archive with the member's uncompressed size set to size in the
    local header and the central directory."""
    b = bytearray(archive)
    assert b[:4] == b"PK\x03\x04"
    struct.pack_into("<I", b, 22, size)
    cd = b.rfind(b"PK\x01\x02")
    struct.pack_into("<I", b, cd + 24, size)
    return bytes(b)


def score(objects, ns=NAMESPACE, root_extra="", layout=""):
    """A score of one staff holding objects (QntXML text)."""
    xmlns = ' xmlns="%s"' % ns if ns is not None else ""
    return ('<score%s%s>%s<systems><system tempo="90"><staves><staff><voices><voice><noteObjects>%s'
            "</noteObjects></voice></voices></staff></staves></system></systems></score>"
            % (xmlns, root_extra, layout, objects))


def notes(count):
    return "".join('<chord><duration base="1/8"/><heads><head pitch="%s5"/></heads></chord>' % "CDEFGAB"[i % 7]
                   for i in range(count))


def textless_symbols(count):
    """count chords, each with a chord symbol that draws no text."""
    return ('<chord><duration base="1/4"/><heads><head pitch="C5"/></heads><drawObjects>'
            "<drawObj><group/></drawObj></drawObjects></chord>") * count


def busy_notes(count):
    """count notes, each triple-dotted, in a triplet, tied, with an
    accidental and a tempo of its own, after a key, time and clef."""
    out = ['<keySign fifths="2"/><timeSign time="3/4"/><clefSign clef="F4"/>']
    for i in range(count):
        out.append('<chord tempo="%d.5"><duration base="1/4" dots="3"><tuplet/></duration>'
                   '<heads><head pitch="C5"><alter step="1"/><tie begin="true"/></head></heads></chord>'
                   % (40 + i % 200))
    return "".join(out)


def repeated(head, unit, count, tail):
    """A deflated archive of head, count times unit and tail, written piece
    by piece."""
    def chunks():
        yield head.encode()
        block = (unit * 65536).encode()
        for _ in range(count // 65536):
            yield block
        yield (unit * (count % 65536) + tail).encode()
    return zipped_stream(chunks(), zipfile.ZIP_DEFLATED)


def costly(part=None):
    """The archives that cost seconds inside the earlier caps: processing
    instructions, comments, wide instruction targets, triplet brackets and
    signs, each as (name, archive, what refuses it); or all of them in one
    score when part is "combined"."""
    open_staff = ('<score xmlns="%s"><systems><system tempo="90"><staves><staff><voices><voice><noteObjects>'
                  % NAMESPACE)
    close_staff = "</noteObjects></voice></voices></staff></staves></system></systems></score>"
    chord = '<chord><duration base="1/4"/><heads><head pitch="C5"/></heads><drawObjects><drawObj>'
    chord_end = "</drawObj></drawObjects></chord>"
    cases = [
        ("50 million processing instructions after the root",
         ("<score xmlns=\"%s\"/>" % NAMESPACE, "<?a?>", 50000000, ""), "(eine Verarbeitungsanweisung)"),
        ("36 million empty comments", (open_staff, "<!---->", 36000000, close_staff), "(mehr als 64 Kommentare)"),
        ("62,000 instructions of 4 KB targets",
         (open_staff + close_staff, "<?%s?>" % ("t" * 4000), 62000, ""), "(eine Verarbeitungsanweisung)"),
        ("1.99 million triplet brackets on one chord",
         (open_staff + chord, "<bracket/>", 1990000, chord_end + close_staff),
         "Eine Note oder Pause trägt mehr als eine Triolenklammer."),
        ("1.9 million clef and time signs",
         (open_staff, '<clefSign clef="G2"/><timeSign time="3/4"/>', 950000, close_staff),
         "Eine Notenzeile eines Systems enthält mehr als 8 Schlüssel"),
    ]
    if part == "combined":
        unit = "<!---->" + chord + "<bracket/>" + chord_end + '<clefSign clef="G2"/>' + "<?a?>"
        return [("all of them in one score", repeated(open_staff, unit, 1000000, close_staff),
                 "(eine Verarbeitungsanweisung)")]
    return [(name, repeated(*unit), why) for name, unit, why in cases]


def long_namespace(chars):
    return "http://x/" + "n" * (chars - 9)


def shapes(busy=199000, textless=3000, bombs=True):
    """The hostile archives of the measured report, each as (name, archive):
    bombs in other compression methods (slow to build), a namespace of a
    million characters, long comments and instructions, chord symbols
    without text and a score whose MusicXML is huge."""
    out = []
    if bombs:
        zeros = bytes(1 << 20)
        out.append(("bzip2 member of 1 GB, said to be 1 KB",
                    lying(zipped_stream((zeros for _ in range(1024)), zipfile.ZIP_BZIP2), 1024)))
        out.append(("LZMA member of 256 MB, said to be 1 KB",
                    lying(zipped_stream((zeros for _ in range(256)), zipfile.ZIP_LZMA), 1024)))
    ns = long_namespace(1000000)
    out.append(("namespace of 1e6 characters, 100,000 elements",
                zipped(score("<a/>" * 100000, ns).encode())))
    out.append(("that namespace on prefixed attributes, 10,000 elements",
                zipped(score('<a p:x="1"/>' * 10000, NAMESPACE, ' xmlns:p="%s"' % ns).encode())))
    out.append(("20,000 notes behind that namespace", zipped(score(notes(20000), ns).encode())))
    out.append(("8,000 names in that namespace",
                zipped(score("".join("<n%d/>" % i for i in range(8000)), ns).encode())))
    out.append(("900 names in it and a score",
                zipped(score("".join("<n%d/>" % i for i in range(900)) + notes(100), ns).encode())))
    ns250 = long_namespace(250000)
    out.append(("4,000 prefixed attributes of a 250,000-character namespace",
                zipped(score("<a %s/>" % " ".join('p:a%d="1"' % i for i in range(4000)), NAMESPACE,
                             ' xmlns:p="%s"' % ns250).encode())))
    out.append(("32 comments of 1 MB before the root",
                zipped(("<!--%s-->" % ("c" * 1000000) * 32 + score(notes(10))).encode())))
    out.append(("8 instructions of 1 MB before the root",
                zipped(("<?pi %s?>" % ("i" * 1000000) * 8 + score(notes(10))).encode())))
    out.append(("%d chord symbols without text" % textless, zipped(score(textless_symbols(textless)).encode())))
    # Near the limits: as many elements as are read, and texts just short
    # of the longest refused, up to the largest score read.
    out.append(("4 million empty elements", zipped(score("<a/>" * 3999990).encode())))
    out.append(("256 MB of blanks in runs of 60,000", zipped(score(("<a/>" + " " * 60000) * 4400).encode())))
    out.append(("%d busy notes" % busy, zipped(score(busy_notes(busy)).encode())))
    out += [(name, archive) for name, archive, _ in costly() + costly("combined")]
    return out


ROOTS = ["Cb", "C", "C#", "Db", "D", "D#", "Eb", "E", "E#", "Fb", "F", "F#", "Gb", "G", "G#", "Ab", "A",
         "A#", "Bb", "B", "B#"]


def largest_like(staves=14, bars=820, symbols=3000):
    """A score laid out as the program writes its largest one: staves of
    sixteenths over the bars, a transposable chord symbol (a drawing for
    every root) on each of the first symbols beats of the second staff, four
    blanks a level."""
    def text(depth, x, face, content):
        pad = "    " * depth
        return ('%s<drawObj>\n%s    <text x="%s" y="-4.500">\n%s        <font face="%s" height="10.00" />\n'
                '%s        <content>%s</content>\n%s    </text>\n%s</drawObj>\n'
                % (pad, pad, x, pad, face, pad, content, pad, pad))

    def symbol(depth, beat):
        pad = "    " * depth
        out = ['%s<drawObjects>\n%s    <drawObj>\n%s        <transposable base="C">\n' % (pad, pad, pad)]
        for root in ROOTS:
            out.append('%s            <drawObj base="%s">\n%s                <group>\n' % (pad, root, pad))
            for k, content in enumerate((root[0], "m7", "/", "A")):
                out.append(text(depth + 5, "%.3f" % (k * 1.4), "Times New Roman", content))
            out.append("%s                </group>\n%s            </drawObj>\n" % (pad, pad))
        out.append("%s        </transposable>\n%s    </drawObj>\n%s</drawObjects>\n" % (pad, pad, pad))
        return "".join(out)

    out = ['<?xml version="1.0" encoding="ISO-8859-1" standalone="yes" ?>\n<score xmlns="%s">\n'
           "    <layout>\n        <staves>\n" % NAMESPACE]
    for s in range(staves):
        out.append('            <staffLayout description="Stimme %d">\n'
                   '                <sound instr="0" volume="80" preferredChannel="%d" />\n'
                   "            </staffLayout>\n" % (s, s % 16 + 1))
    out.append('        </staves>\n    </layout>\n    <systems>\n        <system tempo="120" instrNotation="long">\n'
               "            <staves>\n")
    pad = " " * 36
    for s in range(staves):
        out.append('                <staff layout="Stimme %d" defaultTime="4/4">\n                    <voices>\n'
                   "                        <voice>\n                            <noteObjects>\n"
                   '%s<clefSign clef="treble" />\n%s<timeSign time="4/4" />\n' % (s, pad, pad))
        for n in range(bars * 16):
            out.append('%s<chord>\n%s    <duration base="1/16" />\n%s    <heads>\n%s        <head pitch="%s%d" />\n'
                       "%s    </heads>\n" % (pad, pad, pad, pad, "CDEFGAB"[n % 7], 4 + s % 3, pad))
            if s == 1 and n % 4 == 0 and n // 4 < symbols:
                out.append(symbol(10, n // 4))
            out.append("%s</chord>\n" % pad)
        out.append('%s<barline type="end" />\n                            </noteObjects>\n'
                   "                        </voice>\n                    </voices>\n                </staff>\n" % pad)
    out.append("            </staves>\n        </system>\n    </systems>\n</score>\n")
    return "".join(out).encode("latin-1")
