"""Runs the MusicXML conversion script's reader over a fixed set of mutated
QntXML archives (fixed seed, so every run sees the same inputs). Each input
must either convert or be refused with the script's German message and exit
code 2, within a time limit; an escaping exception, another code or a hang
is a finding.

Then small hostile archives that unpack into huge or explosive scores,
other compression methods, foreign namespaces, long names and tokens and
encodings the parser does not read by itself must be refused by the
script's limits, each for its reason, and a few unusual but harmless ones
(and one whose MusicXML is large) must convert. Each runs as the program
runs the script, in a process of its own whose address space is a few tens
of MB. The whole run has a bounded address space, too: running out of
memory is a finding, not a refusal.

Then runs past the memory and CPU budgets and under CPU time limits of the
process, damaged archives and failing files whose refusals must be German,
the output written onto a full disk or failing otherwise, and the set-up's
save of the options when its folder cannot be read or a flush fails.

Usage: qnt_to_music_fuzz.py SCRIPT_FOLDER [COUNT]
"""
import errno
import io
import json
import os
import random
import resource
import shutil
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from contextlib import redirect_stderr

import qnt_archives

SEED = 59
LIMIT_SECONDS = 20
HOSTILE_LIMIT_SECONDS = 120  # only a hang: the memory limit is the check
HOSTILE_MEMORY_LIMIT = 64 << 20
MEMORY_LIMIT = 2 << 30
CONVERTS = ""  # what a hostile case expects when it must convert

SCORE = """<?xml version="1.0" encoding="ISO-8859-1" standalone="yes" ?>
<score xmlns="http://www.quintor-software.de/QntXML/1.0">
    <layout><staves><staffLayout description="Melodie">
        <sound instr="40" volume="100" panorama="-20" transpose="12" preferredChannel="2"/>
    </staffLayout><staffLayout description="Bass">
        <sound instr="33" volume="90" preferredChannel="3"/>
    </staffLayout></staves></layout>
    <systems><system tempo="90.000" instrNotation="long"><staves>
        <staff layout="Melodie" defaultTime="3/4"><voices><voice><noteObjects>
            <clefSign clef="G2-"/><keySign fifths="2"/><timeSign time="3/4"/>
            <chord tempo="92.500"><duration base="1/4"/><heads><head pitch="D5"/><head pitch="F5"><alter step="1"/></head></heads>
                <drawObjects><drawObj><transposable base="D"><drawObj base="D"><group>
                    <drawObj><text x="0" y="0"><font face="Arial" height="1"/><content>D</content></text></drawObj>
                    <drawObj><text x="0" y="0"><font face="quintor3" height="1"/><content>S</content></text></drawObj>
                    <drawObj><text x="0" y="0"><font face="Arial" height="1"/><content>m7/A</content></text></drawObj>
                </group></drawObj></transposable></drawObj></drawObjects></chord>
            <chord><duration base="1/8"><tuplet count="3"/></duration><heads><head pitch="B4"><alter step="1"/></head></heads></chord>
            <chord><duration base="1/8"><tuplet count="3"/></duration><heads><head pitch="C5"><alter step="-1"/></head></heads></chord>
            <chord><duration base="1/8"><tuplet count="3"/></duration><heads><head pitch="D5"><tie begin="true"/></head></heads></chord>
            <chord><duration base="1/4"/><heads><head pitch="D5"><tie end="true"/></head></heads></chord>
            <rest><duration base="1/2" dots="1"/></rest>
            <barline type="end"/>
        </noteObjects></voice></voices></staff>
        <staff layout="Bass" defaultTime="3/4"><voices><voice><noteObjects>
            <clefSign clef="bass"/><keySign fifths="2"/><timeSign time="3/4"/>
            <chord><duration base="1/2" dots="1"/><heads><head pitch="D3"/></heads></chord>
            <rest><duration base="1/2" dots="1"/></rest>
            <barline type="end"/>
        </noteObjects></voice></voices></staff>
    </staves></system></systems>
</score>
"""

EXTREMES = ["", "-1", "0", "x", "1e999", "nan", "-0", "999999999999", "9" * 400, "1/0", "C-1",
            "B99", "1/3", "1/1024", "   ", "\u00e4", "0x10", "+5", "3.5"]


zipped = qnt_archives.zipped


def mutate(rng, text):
    """A damaged copy of the score: attribute values, cut or doubled parts,
    flipped bytes, deep nesting; then maybe damage to the archive itself."""
    data = text.encode("latin-1")
    kind = rng.randrange(8)
    if kind == 0:  # an attribute value replaced by an extreme one
        quotes = [i for i, c in enumerate(text) if c == '"']
        if len(quotes) >= 2:
            k = rng.randrange(len(quotes) // 2) * 2
            a, b = quotes[k], quotes[k + 1]
            data = (text[:a + 1] + rng.choice(EXTREMES) + text[b:]).encode("utf-8")
    elif kind == 1:  # flipped bytes
        b = bytearray(data)
        for _ in range(rng.randint(1, 8)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        data = bytes(b)
    elif kind == 2:  # cut
        data = data[:rng.randrange(len(data))]
    elif kind == 3:  # a part doubled many times
        a = rng.randrange(len(data))
        b = min(len(data), a + rng.randint(1, 200))
        data = data[:b] + data[a:b] * rng.randint(2, 500) + data[b:]
    elif kind == 4:  # deep nesting
        at = data.find(b"<rest>")
        depth = rng.choice([10, 70, 5000, 200000])
        data = data[:at] + b"<a>" * depth + b"</a>" * depth + data[at:]
    elif kind == 5:  # a line removed
        lines = data.split(b"\n")
        del lines[rng.randrange(len(lines))]
        data = b"\n".join(lines)
    elif kind == 6:  # in UTF-16, maybe with a document type
        doctype = '<!DOCTYPE score [<!ENTITY a "aaaa">]>' if rng.random() < 0.5 else ""
        body = text.replace('encoding="ISO-8859-1"', 'encoding="UTF-16"')
        at = body.find("?>") + 2 if "?>" in body else 0
        data = (body[:at] + doctype + body[at:]).encode("utf-16")
    else:  # two mutations
        data = mutate(rng, mutate(rng, text).decode("latin-1"))
        return data
    archive = zipped(data)
    if rng.random() < 0.15:
        b = bytearray(archive)
        for _ in range(rng.randint(1, 4)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        archive = bytes(b)
    return archive


def hostile():
    """Small archives of huge or explosive scores, each with the part of the
    script's message that refuses it."""
    head = '<score xmlns="http://www.quintor-software.de/QntXML/1.0"><systems><system tempo="90"><staves>'
    tail = "</staves></system></systems></score>"
    staff = "<staff><voices><voice><noteObjects>%s</noteObjects></voice></voices></staff>"

    def notes(objects):
        return zipped((head + staff % objects + tail).encode())

    def chord(draw_objects):
        return ('<chord><duration base="1/4"/><heads><head pitch="C5"/></heads><drawObjects>%s'
                "</drawObjects></chord>" % draw_objects)

    def group(*texts):
        return "<group>%s</group>" % "".join(
            '<drawObj><text><font face="Arial"/><content>%s</content></text></drawObj>' % t for t in texts)

    def symbol(*texts):
        return "<drawObj>%s</drawObj>" % group(*texts)

    lol = '<?xml version="1.0" encoding="UTF-16"?><!DOCTYPE score [<!ENTITY a "aaaaaaaaaa">'
    for i in range(1, 10):
        lol += '<!ENTITY %s "%s">' % (chr(97 + i), ("&%s;" % chr(96 + i)) * 10)
    lol += "]><score>&j;</score>"
    transposable = ('<drawObj><transposable base="C">%s</transposable></drawObj>'
                    % ('<drawObj base="C">%s</drawObj>' % group("C", "7", "/", "G")))
    return [
        ("entities in UTF-16", zipped(lol.encode("utf-16")), "(Dokumenttyp-Deklaration)"),
        # The measured cases of the report.
        ("600,000 chord symbols on one note", notes(chord(symbol("C") * 600000)),
         "Eine Note oder Pause trägt mehr als 4 Akkordsymbole."),
        ("399,000 chord symbols with root and bass", notes(chord(transposable) * 399000),
         "Das Notenblatt enthält mehr als 3000 Akkordsymbole."),
        ("1.99 million empty staves", zipped((head + "<staff/>" * 1990000 + tail).encode()),
         "mehr als 64 Notenzeilen"),
        ("660,000 rests", notes('<rest><duration base="1/4"/></rest>' * 660000),
         "mehr als 200000 Noten und Pausen"),
        ("200,001 notes in four chords and a rest",
         notes(('<chord><duration base="1/4"/><heads>' + '<head pitch="C5"/>' * 50000 + "</heads></chord>") * 4
               + '<rest><duration base="1/4"/></rest>'),
         "mehr als 200000 Noten und Pausen"),
        ("a chord symbol of 33 texts", notes(chord(symbol(*"C" * 33))), "mehr als 32 Texten"),
        ("a chord symbol of a thousand groups", notes(chord("<drawObj>%s</drawObj>" % ("<group/>" * 1000))),
         "mehr als 256 Teilen"),
        ("a chord symbol of a million characters", notes(chord(symbol("m" * 1000000))),
         "länger als 256 Zeichen"),
        ("a staff name of 1001 characters",
         zipped(('<score><layout><staves><staffLayout description="%s"/></staves></layout>' % ("x" * 1001)
                 + head[head.index("<systems>"):] + tail).encode()),
         "länger als 1000 Zeichen"),
        ("a million clefs of their own, eight a staff",
         zipped(('<score xmlns="http://www.quintor-software.de/QntXML/1.0"><systems>%s</systems></score>' % "".join(
             '<system><staves>%s</staves></system>' % (staff % "".join(
                 '<clefSign clef="%d"/>' % (8 * k + i) for i in range(8))) for k in range(125000))).encode()),
         "verschiedene Schlüssel, Vorzeichen und Taktarten"),
        ("a million names", notes("".join("<n%d/>" % i for i in range(1000000))), "verschiedene Namen"),
        ("a million namespace prefixes", notes("".join('<a xmlns:p%d="u"/>' % i for i in range(1000000))),
         "(ein fremder Namensraum)"),
        ("4 million elements", notes("<a/>" * 4000000), "(mehr als 4000000 Elemente und Attribute)"),
        # Each value is checked where it is read, not kept for later.
        ("199,000 chords of five values of 64 characters each, none alike",
         notes("".join('<chord tempo="%s"><duration base="%s" dots="%s"/><heads><head pitch="%s"><alter step="%s"/>'
                       "</head></heads></chord>" % tuple(("%d-%d-" % (k, i)).ljust(64, "x") for k in range(5))
                       for i in range(199000))),
         "Ungültige Zahl '0-0-"),
    ] + bounded_work() + token_edges() + qnt_archives.costly() + qnt_archives.costly("combined")


def bounded_work():
    """Archives whose reading must not cost more than their size: each is
    refused at once for its reason, or converts within the memory limit."""
    A = qnt_archives
    genuine = SCORE.encode("latin-1")
    score = SCORE[SCORE.index("?>") + 2:]  # without its declaration
    body = score[score.index(">") + 1:]  # after the root's start tag
    long_token = "(eine Auszeichnung ist länger als 65536 Bytes)"
    long_text = "(ein Text ist länger als 65536 Bytes)"
    foreign = "(ein fremder Namensraum)"
    ns = A.long_namespace(1000000)
    bomb = "<!DOCTYPE score [<!ENTITY a \"aaaaaaaaaa\">%s]><score>%s</score>" % (
        "".join('<!ENTITY %s "%s">' % (chr(97 + i), ("&%s;" % chr(96 + i)) * 10) for i in range(1, 10)),
        "&j;" * 10000)

    def declared(encoding, codec="latin-1"):
        return zipped(('<?xml version="1.0" encoding="%s"?>' % encoding + score).encode(codec))

    def with_root(attributes):
        return zipped(('<score %s>' % attributes + body).encode())

    cases = [
        # Decompressed whole before any size is seen: refused unread.
        ("a bzip2 member", zipped(genuine, zipfile.ZIP_BZIP2), "mit dem Verfahren 12 gepackt"),
        ("an LZMA member said to be 1 KB", A.lying(zipped(genuine * 64, zipfile.ZIP_LZMA), 1024),
         "mit dem Verfahren 14 gepackt"),
        ("a stored member", zipped(genuine, zipfile.ZIP_STORED), CONVERTS),
        # Namespaces and names.
        ("a namespace of a million characters, 100,000 elements", zipped(A.score("<a/>" * 100000, ns).encode()),
         long_token),
        ("that namespace on prefixed attributes",
         zipped(A.score('<a p:x="1"/>' * 10000, A.NAMESPACE, ' xmlns:p="%s"' % ns).encode()), long_token),
        ("4,000 prefixed attributes of a 250,000-character namespace",
         zipped(A.score("<a %s/>" % " ".join('p:a%d="1"' % i for i in range(4000)), A.NAMESPACE,
                        ' xmlns:p="%s"' % A.long_namespace(250000)).encode()), long_token),
        ("a score in a namespace of 60,000 characters",
         with_root('xmlns="%s"' % A.long_namespace(60000)), foreign),
        ("a score in no namespace", with_root(""), CONVERTS),
        ("the namespace declared again", zipped(A.score(A.notes(3).replace(
            "<chord>", '<chord xmlns="%s">' % A.NAMESPACE)).encode()), CONVERTS),
        ("another default namespace inside", zipped(A.score(A.notes(3) + '<a xmlns="urn:x"/>').encode()),
         foreign),
        ("an empty default namespace inside", zipped(A.score('<a xmlns=""/>').encode()), foreign),
        ("a prefix of the program's namespace",
         with_root('xmlns="%s" xmlns:q="%s"' % (A.NAMESPACE, A.NAMESPACE)), foreign),
        ("a prefix without a declaration", zipped(A.score('<a p:x="1"/>').encode()),
         "(das Präfix 'p' ohne Namensraum)"),
        ("xml:lang", zipped(A.score(A.notes(3) + '<a xml:lang="de"/>').encode()), CONVERTS),
        ("an element name of 129 characters", zipped(A.score("<%s/>" % ("n" * 129)).encode()),
         "(ein Name ist länger als 128 Zeichen)"),
        ("an attribute name of 129 characters", zipped(A.score('<a %s="1"/>' % ("n" * 129)).encode()),
         "(ein Name ist länger als 128 Zeichen)"),
        ("900 names of 128 characters and a score",
         zipped(A.score("".join("<n%s/>" % ("%d" % i).rjust(127, "n") for i in range(900))
                        + A.notes(100)).encode()), CONVERTS),
        # Tokens before and inside the root.
        ("32 comments of 1 MB before the root",
         zipped(("<!--%s-->" % ("c" * 1000000) * 32 + A.score(A.notes(10))).encode()), long_token),
        ("8 instructions of 1 MB before the root",
         zipped(("<?pi %s?>" % ("i" * 1000000) * 8 + A.score(A.notes(10))).encode()), long_token),
        ("a comment of 5,000 characters", zipped(("<!--%s-->" % ("c" * 5000) + score).encode()),
         "(ein Kommentar ist länger als 4096 Zeichen)"),
        ("an instruction", zipped(A.score("<?pi x?>").encode()), "(eine Verarbeitungsanweisung)"),
        ("an instruction before the root", zipped(("<?pi x?>" + score).encode()), "(eine Verarbeitungsanweisung)"),
        ("64 comments, one a staff", zipped(A.score("<!-- c -->" * 64 + A.notes(3)).encode()), CONVERTS),
        ("65 comments", zipped(A.score("<!-- c -->" * 65).encode()), "(mehr als 64 Kommentare)"),
        ("a triplet bracket on each note", zipped(A.score(
            '<chord><duration base="1/8"><tuplet/></duration><heads><head pitch="C5"/></heads><drawObjects>'
            '<drawObj><bracket number="3"/><basic noteRange="2"/></drawObj></drawObjects></chord>' * 300).encode()),
         CONVERTS),
        ("two triplet brackets on a note", zipped(A.score(
            '<chord><duration base="1/4"/><heads><head pitch="C5"/></heads><drawObjects>%s</drawObjects></chord>'
            % ("<drawObj><bracket/></drawObj>" * 2)).encode()),
         "Eine Note oder Pause trägt mehr als eine Triolenklammer."),
        ("8 signs in a staff", zipped(A.score('<clefSign clef="G2"/><keySign fifths="1"/>' * 4 + A.notes(3)).encode()),
         CONVERTS),
        ("9 signs in a staff", zipped(A.score('<clefSign clef="G2"/>' * 9).encode()),
         "Eine Notenzeile eines Systems enthält mehr als 8 Schlüssel"),
        ("an attribute value of a million characters", zipped(A.score('<a b="%s"/>' % ("v" * 1000000)).encode()),
         long_token),
        ("a tag of 100,000 attributes", zipped(A.score(
            "<a %s/>" % " ".join('a%d="1"' % i for i in range(100000))).encode()),
         long_token),
        ("a text of a million characters", zipped(A.score("<a>%s</a>" % ("t" * 1000000)).encode()), long_text),
        ("a text of a million references", zipped(A.score("<a>%s</a>" % ("&lt;" * 250000)).encode()),
         long_text),
        ("a million blanks between elements", zipped(A.score(A.notes(2) + " " * 1000000 + A.notes(2)).encode()),
         long_text),
        ("entities after a document type in the first piece", zipped(bomb.encode()), "(Dokumenttyp-Deklaration)"),
        # Chord symbols count whatever they draw.
        ("3,001 chord symbols without text", zipped(A.score(A.textless_symbols(3001)).encode()),
         "Das Notenblatt enthält mehr als 3000 Akkordsymbole."),
        ("5 chord symbols without text on one note", zipped(A.score(
            '<chord><duration base="1/4"/><heads><head pitch="C5"/></heads><drawObjects>%s</drawObjects></chord>'
            % ("<drawObj><group/></drawObj>" * 5)).encode()),
         "Eine Note oder Pause trägt mehr als 4 Akkordsymbole."),
        ("3,000 chord symbols without text", zipped(A.score(A.textless_symbols(3000)).encode()), CONVERTS),
        # MusicXML has no score without a part.
        ("a system without staves",
         zipped(('<score xmlns="%s"><systems><system tempo="90"><staves/></system></systems></score>'
                 % A.NAMESPACE).encode()), "Das Notenblatt enthält keine Notenzeile."),
        ("a system without its staves element",
         zipped(('<score xmlns="%s"><systems><system/></systems></score>' % A.NAMESPACE).encode()),
         "Das Notenblatt enthält keine Notenzeile."),
        # A large MusicXML is written as it is produced; a fault found
        # while it is written leaves no file.
        ("20,000 notes with all there is", zipped(A.score(A.busy_notes(20000)).encode()), CONVERTS),
        ("20,000 notes and one out of range", zipped(A.score(
            A.busy_notes(20000) + '<chord><duration base="1/4"/><heads><head pitch="C12"/></heads></chord>'
        ).encode()), "Die Tonhöhe 'C12' liegt in der Oktave 11 von MusicXML, MusicXML schreibt nur die Oktaven 0 "
                     "bis 9 (C4 ist das mittlere C)."),
    ]
    # Declared encodings: the parser's own, and others that Python's
    # codecs would read with their warnings and errors.
    for encoding in ("UTF-8", "us-ascii", "ISO-8859-1"):
        cases.append(("declared " + encoding, declared(encoding), CONVERTS))
    cases.append(("declared UTF-16", declared("UTF-16", "utf-16"), CONVERTS))
    for encoding in ("cp1252", "unicode_escape", "utf-7", "x-unknown", "UTF-32", "big5", "rot13", "latin1"):
        cases.append(("declared " + encoding, declared(encoding),
                      "(die Zeichenkodierung '%s' wird nicht gelesen" % encoding))
    return cases


def token_edges():
    """A tag, a text and a CDATA section of exactly 64 KB converts, and one
    a character longer is refused, wherever it begins in the pieces of 64 KB
    the parser is given; in UTF-16, too, where the bytes of other characters
    look like quotes and brackets."""
    piece = 65536
    head, tail = qnt_archives.score("@").split("@")
    tokens = {
        # kind: the token of n bytes in the score, its first byte there, its refusal
        "tag": (lambda n: '<a b="%s"/>' % ("x" * (n - 9)), 0, "(eine Auszeichnung ist länger als 65536 Bytes)"),
        "text": (lambda n: "<a>%s</a>" % ("t" * n), 3, "(ein Text ist länger als 65536 Bytes)"),
        "CDATA section": (lambda n: "<a><![CDATA[%s]]></a>" % ("<" * (n - 12)), 3,
                          "(ein Text ist länger als 65536 Bytes)"),
    }
    wide = {
        "tag": (lambda n: '<a b="%s"/>' % ("\u3e22" * ((n - 18) // 2)), 0, tokens["tag"][2]),
        "text": (lambda n: "<a>%s</a>" % ("\u223c" * (n // 2)), 6, tokens["text"][2]),
    }

    def placed(token, first, at, unit):
        # Short tokens before it, so that its first byte is at "at" of a piece.
        before = len(head) * unit + 2 * (unit - 1)  # with UTF-16's byte order mark
        gap = (at - first - before) // unit % (piece // unit)
        filler = ("<p/>" + " " * 996) * (gap // 1000) + " " * (gap % 1000)
        text = head + filler + token + tail
        return qnt_archives.zipped(text.encode("utf-8") if unit == 1 else text.encode("utf-16"))

    cases = []
    for kinds, unit, starts in ((tokens, 1, (0, 1, 40000, 65535)), (wide, 2, (0, 2, 65534))):
        for kind, (token, first, refusal) in kinds.items():
            for at in starts:
                for n, expected in ((piece, CONVERTS), (piece + unit, refusal)):
                    cases.append(("a %s of %d bytes from byte %d of a piece%s" % (
                        kind, n, at, " in UTF-16" if unit == 2 else ""), placed(token(n), first, at, unit), expected))
    return cases


def run_hostile(folder, src, dst, budget=None, cpu_seconds=None):
    """The script in a process of its own, as the program runs it, within
    HOSTILE_MEMORY_LIMIT of address space (and its own memory budget set
    to budget bytes, its CPU time to cpu_seconds, when given): its exit
    code and message, or None when it hangs."""
    def small():
        resource.setrlimit(resource.RLIMIT_AS, (HOSTILE_MEMORY_LIMIT, resource.getrlimit(resource.RLIMIT_AS)[1]))
    script = ("import sys\nsys.path.insert(0, sys.argv[1])\nimport QntToMusic\n"
              "if sys.argv[2]:\n    QntToMusic.MEMORY_BUDGET = int(sys.argv[2])\n"
              "if sys.argv[3]:\n    QntToMusic.CPU_SECONDS = float(sys.argv[3])\n"
              "sys.exit(QntToMusic.main(sys.argv[4:]))\n")
    try:
        r = subprocess.run([sys.executable, "-B", "-c", script, folder, str(budget or ""),
                            "" if cpu_seconds is None else str(cpu_seconds), "-l1", "-f", src, "-o", dst],
                           preexec_fn=small, capture_output=True, timeout=HOSTILE_LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return None
    return r.returncode, r.stderr.decode("utf-8", "replace")


def check_memory_net(folder, work):
    """A run past the script's own memory budget stops with its message and
    leaves no file; a file of that name that was there stays as it was."""
    src = os.path.join(work, "net")
    dst = os.path.join(work, "net out")
    # Notes of tempos of their own: none is shared, the reader keeps each.
    notes = "".join('<chord tempo="90.%d"><duration base="1/4"/><heads><head pitch="C5"/></heads></chord>' % i
                    for i in range(50000))
    with open(src + ".qntx", "wb") as f:
        f.write(qnt_archives.zipped(qnt_archives.score(notes).encode(), zipfile.ZIP_STORED))
    with open(dst + ".xml", "w") as f:
        f.write("alt")
    ran = run_hostile(folder, src, dst, budget=1 << 20)
    problems = []
    if ran is None:
        problems.append("no end")
    else:
        code, message = ran
        if code != 2 or not message.startswith("QntToMusic: ") or "braucht zu viel Speicher (mehr als" not in message \
                or message.count("\n") != 1:
            problems.append("not stopped by the memory budget: code %r, %r" % (code, message[:300]))
    with open(dst + ".xml") as f:
        if f.read() != "alt":
            problems.append("the old file was changed")
    if os.path.exists(dst + ".xml.part"):
        problems.append("a part file was left")
    for p in problems:
        print("memory net: " + p)
    return not problems


def check_cpu_net(folder, work):
    """A run past the script's CPU budget stops with its message, exit code
    2 and no file."""
    src = os.path.join(work, "cpu")
    dst = os.path.join(work, "cpu out")
    # Some seconds of work on any machine: the net stops it within one.
    with open(src + ".qntx", "wb") as f:
        f.write(zipped(qnt_archives.score(qnt_archives.busy_notes(100000)).encode()))
    ran = run_hostile(folder, src, dst, cpu_seconds=0.5)
    problems = []
    if ran is None:
        problems.append("no end")
    elif ran[0] != 2 or not ran[1].startswith("QntToMusic: ") or "braucht zu viel Rechenzeit (mehr als 0,5 s)" \
            not in ran[1] or ran[1].count("\n") != 1:
        problems.append("not stopped by the CPU budget: code %r, %r" % (ran[0], ran[1][:300]))
    for leftover in (dst + ".xml", dst + ".xml.part"):
        if os.path.exists(leftover):
            problems.append("%s was left" % os.path.basename(leftover))
    for p in problems:
        print("CPU net: " + p)
    return not problems


# Burns CPU time up to argv[2] seconds, then converts as the script does.
SPENDING = ("import resource, sys\n"
            "sys.path.insert(0, sys.argv[1])\n"
            "import QntToMusic\n"
            "def used():\n"
            "    u = resource.getrusage(resource.RUSAGE_SELF)\n"
            "    return u.ru_utime + u.ru_stime\n"
            "while used() < float(sys.argv[2]):\n"
            "    pass\n"
            "sys.exit(QntToMusic.main(sys.argv[3:]))\n")
BUDGET = re.compile(r"QntToMusic: Die Umwandlung der Datei '.*' braucht zu viel Rechenzeit \((?:mehr als ([0-9]+)"
                    r"(?:,([0-9]{1,3}))? s|(die Grenze der Rechenzeit des Prozesses ist erreicht))\)\.\n")


def check_cpu_limits(folder, work):
    """Under a CPU time limit of the process, however it is set, a run that
    would go beyond it stops with the script's message naming what the limit
    left, exit code 2 and no file: not killed by the system at the limit.
    Each case is the script run as the program runs it (or its main, after
    the process has spent part of its time) in a process of that limit."""
    src = os.path.join(work, "limited")
    dst = os.path.join(work, "limited out")
    with open(src + ".qntx", "wb") as f:
        f.write(zipped(qnt_archives.score(qnt_archives.busy_notes(100000)).encode()))
    endless = resource.RLIM_INFINITY
    cases = [
        # name, soft and hard limit, seconds spent before, the least and
        # the most the budget may be (0: the message says the limit is
        # reached; a slow start may spend what the first ones leave)
        ("a soft limit", 1, endless, 0, 0, 0.5),
        ("soft and hard limit alike", 1, 1, 0, 0, 0.5),
        ("a soft limit below the hard one", 1, 2, 0, 0, 0.5),
        ("a limit half spent", 2, 2, 1, 0, 0.5),
        ("a limit that leaves less than a tenth", 2, 2, 1.42, 0.001, 0.08),
        ("a limit spent but for what the message needs", 1, 1, 0.6, 0, 0),
    ]
    problems = []
    for name, soft, hard, spent, least, most in cases:
        def limited():
            resource.setrlimit(resource.RLIMIT_CPU, (soft, hard))
        argv = ([sys.executable, "-B", "-c", SPENDING, folder, str(spent)] if spent else
                [sys.executable, "-B", os.path.join(folder, "QntToMusic.py")])
        try:
            r = subprocess.run(argv + ["-l1", "-f", src, "-o", dst], preexec_fn=limited, capture_output=True,
                               timeout=HOSTILE_LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            problems.append("%s: no end" % name)
            continue
        message = r.stderr.decode("utf-8", "replace")
        said = BUDGET.fullmatch(message)
        if r.returncode != 2 or not said:
            problems.append("%s: code %r, %r" % (name, r.returncode, message[:300]))
        else:
            fraction = said.group(2) or ""
            budget = 0 if said.group(3) else int(said.group(1)) + int(fraction or 0) / 10 ** len(fraction)
            # A budget that is no limit reached is more than 0.
            if not least <= budget <= most or (said.group(1) and budget == 0):
                problems.append("%s: not a budget of %s to %s s: %r" % (name, least, most, message))
        for leftover in (dst + ".xml", dst + ".xml.part"):
            if os.path.exists(leftover):
                problems.append("%s: %s was left" % (name, os.path.basename(leftover)))
                os.remove(leftover)
    for p in problems:
        print("CPU limit: " + p)
    return not problems


# Converts as the script does, its output's writes failing as argv[2] says:
# "full" writes onto a full disk (the part file made as the real one makes
# it), "rename" fails to put the part file in place.
FAILING_WRITER = ("import errno, os, sys\n"
                  "sys.path.insert(0, sys.argv[1])\n"
                  "import QntToMusic\n"
                  "def full(path):\n"
                  "    open(path, 'x').close()\n"
                  "    return open('/dev/full', 'w', encoding='utf-8')\n"
                  "def failing_rename(*_):\n"
                  "    raise OSError(errno.EIO, os.strerror(errno.EIO))\n"
                  "if sys.argv[2] == 'full':\n"
                  "    QntToMusic.q2m_options.open_new = full\n"
                  "else:\n"
                  "    QntToMusic.os.replace = failing_rename\n"
                  "sys.exit(QntToMusic.main(sys.argv[3:]))\n")


def check_failing_writer(folder, work):
    """The script's output on a full disk or failing otherwise: a German
    message with the system's reason that tells what became of the file,
    exit code 2, no part file, and a file of that name as it was."""
    src = os.path.join(work, "writer")
    with open(src + ".qntx", "wb") as f:
        f.write(zipped(SCORE.encode("latin-1")))
    full = "der Datenträger ist voll"
    failing = "ein Ein-/Ausgabefehler"
    kept, none = "die vorhandene Datei bleibt unverändert", "es wurde keine Datei angelegt"
    cases = [
        # name, how the write fails, an old file there, the reason and what became of the file
        ("a full disk", "full", False, "%s; %s" % (full, none)),
        ("a full disk over an old file", "full", True, "%s; %s" % (full, kept)),
        ("a failing rename", "rename", False, "%s; %s" % (failing, none)),
        ("a failing rename over an old file", "rename", True, "%s; %s" % (failing, kept)),
    ]
    problems = []
    for name, how, old, reason in cases:
        dst = os.path.join(work, "writer out")
        if old:
            with open(dst + ".xml", "w") as f:
                f.write("alt")
        r = subprocess.run([sys.executable, "-B", "-c", FAILING_WRITER, folder, how, "-l1", "-f", src, "-o", dst],
                           capture_output=True, timeout=HOSTILE_LIMIT_SECONDS)
        message = r.stderr.decode("utf-8", "replace")
        expected = "QntToMusic: Die Datei '%s.xml' kann nicht geschrieben werden: %s.\n" % (dst, reason)
        if r.returncode != 2 or message != expected or not german_only(message):
            problems.append("%s: code %r, %r" % (name, r.returncode, message[:300]))
        if os.path.exists(dst + ".xml.part"):
            problems.append("%s: the part file was left" % name)
        if old:
            with open(dst + ".xml") as f:
                if f.read() != "alt":
                    problems.append("%s: the old file was changed" % name)
            os.remove(dst + ".xml")
        elif os.path.exists(dst + ".xml"):
            problems.append("%s: a file was written" % name)
    for p in problems:
        print("Failing writer: " + p)
    return not problems


def check_options_save(folder, work):
    """The set-up replaces the options file and says so when only the
    folder cannot be flushed after that: it cannot be read, or its file
    system flushes no folder. A folder whose flush fails and a file that
    cannot be flushed (the old file stays) are reported, in German."""
    import q2m_options
    import SetupQ2M
    path = q2m_options.options_path()
    real_open, real_fsync = os.open, os.fsync
    cases = [
        # name, error of opening the folder, of flushing it, of flushing the file; saved, replaced
        ("a folder that cannot be read", errno.EACCES, None, None, True, True),
        ("a file system that flushes no folder", None, errno.EINVAL, None, True, True),
        ("a folder whose flush fails", None, errno.EIO, None, False, True),
        ("a file whose flush fails", None, None, errno.EIO, False, False),
    ]
    problems = []
    for name, opening, flushing_folder, flushing_file, saved, replaced in cases:
        q2m_options.save(dict(q2m_options.DEFAULTS, title="alt"))
        folders = set()

        def fake_open(file, flags, *args, **kwargs):
            folder = os.path.isdir(file)
            if folder and opening:
                raise OSError(opening, os.strerror(opening), file)
            fd = real_open(file, flags, *args, **kwargs)
            if folder:
                folders.add(fd)
            return fd

        def fake_fsync(fd):
            failure = flushing_folder if fd in folders else flushing_file
            if failure:
                raise OSError(failure, os.strerror(failure))
            real_fsync(fd)

        out = io.StringIO()
        stdin, stdout = sys.stdin, sys.stdout
        sys.stdin, sys.stdout = io.StringIO("\n\nneu\n\n"), out
        os.open, os.fsync = fake_open, fake_fsync
        try:
            code = SetupQ2M.main([])
        finally:
            os.open, os.fsync = real_open, real_fsync
            sys.stdin, sys.stdout = stdin, stdout
        # After the prompts, which the answers do not end.
        said = out.getvalue().splitlines()[-1].split("Komponist []: ")[-1]
        expected = "Einstellungen gespeichert." if saved else \
            "Fehler: Die Einstellungen können nicht gespeichert werden: ein Ein-/Ausgabefehler."
        if code != (0 if saved else 1) or said != expected:
            problems.append("%s: code %r, %r" % (name, code, said))
        title = q2m_options.load(strict=True)["title"]
        if title != ("neu" if replaced else "alt"):
            problems.append("%s: the title is %r" % (name, title))
        if os.path.exists(path + ".tmp"):
            problems.append("%s: the temporary file was left" % name)
    os.remove(path)
    for p in problems:
        print("Options: " + p)
    return not problems


def converted_title(folder, work):
    """Converts the genuine score as the program does: its work title, or
    the refusal."""
    src, dst = os.path.join(work, "titled"), os.path.join(work, "titled out")
    with open(src + ".qntx", "wb") as f:
        f.write(zipped(SCORE.encode("latin-1")))
    ran = run_hostile(folder, src, dst)
    os.remove(src + ".qntx")
    if ran is None or ran[0] != 0:
        return None, ran
    with open(dst + ".xml", encoding="utf-8") as f:
        title = re.search(r"<work-title>(.*)</work-title>", f.read(), re.S)
    os.remove(dst + ".xml")
    return title.group(1) if title else "", ran


def check_options_file(folder, work):
    """The options file as the converter reads it: with a byte order mark,
    as editors save it, it is taken; anything else it cannot read is
    refused in German, saying what is wrong, a file too large naming the
    limit."""
    import q2m_options
    path = q2m_options.options_path()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    valid = json.dumps(dict(q2m_options.DEFAULTS, title="Mit Marke"), ensure_ascii=False).encode("utf-8")
    broken = "ist beschädigt (kein gültiges JSON in Zeile %d, Spalte %d)."
    cases = [
        # name, the file's bytes, the title it gives or the refusal
        ("a byte order mark", b"\xef\xbb\xbf" + valid, "Mit Marke"),
        ("a byte order mark and a title of 64 KB", b"\xef\xbb\xbf" + json.dumps(
            {"title": "x" * (q2m_options.MAX_BYTES - 16)}).encode(), "x" * (q2m_options.MAX_BYTES - 16)),
        ("an empty file", b"", broken % (1, 1)),
        ("only a byte order mark", b"\xef\xbb\xbf", broken % (1, 1)),
        ("two byte order marks", b"\xef\xbb\xbf" * 2 + valid, broken % (1, 1)),
        ("a cut file", valid[:-1] + b"\n", broken % (2, 1)),
        ("UTF-16 with its byte order mark", valid.decode("utf-8").encode("utf-16"), "ist kein UTF-8-Text."),
        ("a number of 5,000 digits", b'{"title": 1' + b"0" * 4999 + b"}", "ist beschädigt (eine Zahl hat zu viele Ziffern)."),
        ("a list", b"[]", "ist beschädigt (sie enthält kein JSON-Objekt)."),
        ("nested too deeply", b'{"a": [[[[1]]]]}', "ist zu tief verschachtelt."),
        ("a title of 70,000 characters", json.dumps({"title": "x" * 70000}).encode(), "ist größer als 64 KB."),
        ("one byte more than 64 KB", b"\xef\xbb\xbf" + json.dumps(
            {"title": "x" * (q2m_options.MAX_BYTES - 15)}).encode(), "ist größer als 64 KB."),
    ]
    problems = []
    for name, data, expected in cases:
        with open(path, "wb") as f:
            f.write(data)
        title, ran = converted_title(folder, work)
        refused = "QntToMusic: Die Einstellungsdatei '%s' %s\n" % (path, expected)
        if expected.endswith("."):
            if ran is None or ran[0] != 2 or ran[1] != refused or not german_only(ran[1]):
                problems.append("%s: %r" % (name, ran))
        elif title != expected:
            problems.append("%s: title %r, %r" % (name, (title or "")[:40], ran))
    os.remove(path)
    for p in problems:
        print("Options file: " + p)
    return not problems


def check_setup_limits(folder, work):
    """The set-up takes a title only when the converter reads the file it
    makes: one that would make the file larger than 64 KB, in UTF-8 bytes,
    or that is no text is refused at its prompt, naming the limit, and
    asked for again."""
    import q2m_options
    import SetupQ2M
    # The longest title of ASCII characters the file holds.
    room = q2m_options.MAX_BYTES - len(q2m_options.encode(q2m_options.DEFAULTS))
    too_large = "Die Einstellungen wären größer als 64 KB. Der Wert wird nicht übernommen."
    cases = [
        # name, the title typed, whether it is taken, the refusal
        ("a title that fills the file", "x" * room, True, None),
        ("a title one byte longer", "x" * (room + 1), False, too_large),
        ("a title of 70,000 characters", "t" * 70000, False, too_large),
        ("a title of fewer characters than bytes", "\u00e4" * (room // 2 + 1), False, too_large),
        ("bytes that are no text", "Lied \udcff", False,
         "Die Einstellungen enthalten Zeichen, die kein UTF-8-Text sind. Der Wert wird nicht übernommen."),
    ]
    problems = []
    for name, title, taken, refusal in cases:
        q2m_options.save(dict(q2m_options.DEFAULTS, title="alt"))
        out = io.StringIO()
        stdin, stdout = sys.stdin, sys.stdout
        # A refused title is asked for again, and "kurz" answers.
        sys.stdin, sys.stdout = io.StringIO("\n\n%s\n%s\n" % (title, "\n" if taken else "kurz\n")), out
        try:
            code = SetupQ2M.main([])
        finally:
            sys.stdin, sys.stdout = stdin, stdout
        said = out.getvalue()
        stored = q2m_options.load(strict=True)
        expected = (title, "") if taken else ("kurz", "")
        if code != 0 or (stored["title"], stored["composer"]) != expected or not said.endswith(
                "Einstellungen gespeichert.\n"):
            problems.append("%s: code %r, title %r, composer %r" % (
                name, code, stored["title"][:20], stored["composer"][:20]))
        if said.count("Der Wert wird nicht übernommen.") != (0 if refusal is None else 1) or (
                refusal and refusal not in said):
            problems.append("%s: %r" % (name, said[-300:]))
        converted, ran = converted_title(folder, work)
        if converted != expected[0]:
            problems.append("%s: the converter gave the title %r, %r" % (name, (converted or "")[:20], ran))
    os.remove(q2m_options.options_path())
    for p in problems:
        print("Set-up: " + p)
    return not problems


# Words of the libraries' and Python's English texts.
ENGLISH = re.compile(r"\b(Bad|CRC|file|There|item|named|Overlapped|entries|encrypted|password|Errno|such|"
                     r"Permission|denied|directory|zip|Error|reference|invalid|character|number|Expecting|"
                     r"value|line|column|char|Unexpected|BOM|decode|using|Exceeds|limit|digits|space|left|"
                     r"device|set_int_max_str_digits|Input|output)\b")


def german_only(message):
    """Whether the message is German outside its quoted names."""
    return "ZipInfo" not in message and not ENGLISH.search(re.sub(r"'[^']*'", "", message))


def check_german_refusals(folder, work):
    """Damaged archives and failing files: each refusal is a German
    sentence naming what is wrong; the library's English text may follow
    in brackets."""
    import QntToMusic
    genuine = SCORE.encode("latin-1")
    stored = zipped(genuine, zipfile.ZIP_STORED)
    at = stored.index(b"Melodie")
    bad_crc = stored[:at] + b"N" + stored[at + 1:]
    encrypted = bytearray(stored)
    struct.pack_into("<H", encrypted, 6, 1)
    struct.pack_into("<H", encrypted, encrypted.rfind(b"PK\x01\x02") + 8, 1)
    deflated = zipped(genuine)
    data = deflated.index(b"score.xml") + len("score.xml")
    broken = deflated[:data] + bytes(64) + b"\xff" * 32 + deflated[data + 96:]
    cases = [
        ("a bad checksum", bad_crc, "(die Prüfsumme des Notenblatts stimmt nicht)."),
        ("no score.xml", zipped(genuine, name="other.xml"), "(es enthält kein Notenblatt 'score.xml')"),
        ("an encrypted member", bytes(encrypted), "(das Notenblatt ist verschlüsselt)"),
        ("no zip archive", genuine, "(das ist kein Zip-Archiv)."),
        ("broken deflated data", broken, "(die gepackten Daten des Notenblatts sind beschädigt)."),
        ("a control character referred to", zipped(SCORE.replace("Melodie", "Mel&#x01;odie").encode("latin-1")),
         "(ein Verweis auf ein in XML verbotenes Zeichen in Zeile 3, Spalte"),
        ("a missing file", None, "kann nicht gelesen werden: die Datei oder ihr Ordner existiert nicht"),
        ("a folder", "folder", "kann nicht gelesen werden: das ist ein Ordner"),
        ("no folder for the output", "no output folder",
         "kann nicht geschrieben werden: die Datei oder ihr Ordner existiert nicht"),
        ("a folder as the options file", "options folder", "QntToMusic.json' kann nicht gelesen werden: das ist ein Ordner"),
    ]
    if os.geteuid() != 0:
        cases.append(("an unreadable file", "unreadable", "kann nicht gelesen werden: der Zugriff ist nicht erlaubt"))
    problems = []
    for name, archive, expected in cases:
        case = os.path.join(work, "german")
        os.makedirs(case)
        src, dst = os.path.join(case, "in"), os.path.join(case, "out")
        if archive == "folder":
            os.mkdir(src + ".qntx")
        elif archive is not None:
            with open(src + ".qntx", "wb") as f:
                f.write(stored if isinstance(archive, str) else archive)
            if archive == "no output folder":
                dst = os.path.join(case, "nowhere", "out")
            elif archive == "unreadable":
                os.chmod(src + ".qntx", 0)
        options = QntToMusic.q2m_options.options_path()
        if archive == "options folder":
            os.makedirs(options)
        ran = run_hostile(folder, src, dst)
        if archive == "options folder":
            os.rmdir(options)
        if ran is None:
            problems.append("%s: no end" % name)
        elif ran[0] != 2 or expected not in ran[1] or not german_only(ran[1]) or ran[1].count("\n") != 1:
            problems.append("%s: code %r, %r" % (name, ran[0], ran[1][:300]))
        shutil.rmtree(case)
    # Texts this Python's zip library does not give, from later ones.
    for error, expected in ((zipfile.BadZipFile("Overlapped entries"), "Einträge des Archivs überlappen sich"),
                            (zipfile.BadZipFile("Truncated file header"), "das Zip-Archiv ist beschädigt"),
                            (EOFError("Compressed file ended"), "das Notenblatt endet vor seinem Ende")):
        reason = QntToMusic.archive_reason(error)
        if reason != expected:
            problems.append("%r: %r" % (error, reason))
    for p in problems:
        print("German refusal: " + p)
    return not problems


class Hang(Exception):
    pass


def on_alarm(signum, frame):
    raise Hang()


def main(argv):
    sys.path.insert(0, argv[1])
    sys.dont_write_bytecode = True  # nothing is written into the script's folder
    count = int(argv[2]) if len(argv) > 2 else 400
    work = tempfile.mkdtemp(prefix="qnt-to-music-fuzz-")
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    import QntToMusic  # noqa: E402 (the folder is known only now)

    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    if hard == resource.RLIM_INFINITY or hard > MEMORY_LIMIT:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, hard))
    rng = random.Random(SEED)
    cases = [(str(n), zipped(SCORE.encode("latin-1")) if n == 0 else mutate(rng, SCORE), None)
             for n in range(count)]
    cases += hostile()
    net_ok = (check_memory_net(argv[1], work) & check_cpu_net(argv[1], work) & check_cpu_limits(argv[1], work)
              & check_options_save(argv[1], work) & check_options_file(argv[1], work)
              & check_setup_limits(argv[1], work) & check_german_refusals(argv[1], work)
              & check_failing_writer(argv[1], work))
    signal.signal(signal.SIGALRM, on_alarm)
    passed = failed = 0
    for n, (name, archive, refusal) in enumerate(cases):
        src = os.path.join(work, "in")
        dst = os.path.join(work, "out")
        with open(src + ".qntx", "wb") as f:
            f.write(archive)
        err = io.StringIO()
        problem = None
        start = time.monotonic()
        limit = LIMIT_SECONDS if refusal is None else HOSTILE_LIMIT_SECONDS
        produced = part_left = False
        signal.alarm(limit)
        try:
            if refusal is None:
                with redirect_stderr(err):
                    code = QntToMusic.main(["-l1", "-f", src, "-o", dst])
                message = err.getvalue()
            else:
                ran = run_hostile(argv[1], src, dst)
                if ran is None:
                    raise Hang()
                code, message = ran
            produced = os.path.exists(dst + ".xml")
            part_left = os.path.exists(dst + ".xml.part")
            if "MemoryError" in message or "zu viel Speicher" in message:
                problem = "ran out of memory: %r" % message[:200]
            elif code == 2 and not message.startswith("QntToMusic: "):
                problem = "refused without the script's message: %r" % message[:200]
            elif code == 2 and not german_only(message):
                problem = "refused in English: %r" % message[:300]
            elif code not in (0, 2):
                problem = "exit code %r" % code
            elif part_left or (code == 2 and produced):
                problem = "files left: %r" % [f for f, left in (("xml", produced), ("part", part_left)) if left]
            elif refusal == CONVERTS and (code != 0 or message or not produced):
                problem = "not converted: code %r, %r" % (code, message[:200])
            elif refusal and (code != 2 or refusal not in message):
                problem = "not refused for its reason: code %r, %r" % (code, message[:200])
            elif refusal and (message.count("\n") != 1 or not german_only(message)):
                problem = "more than the refusal: %r" % message[:300]
            elif code == 0 and n == 0 and not os.path.exists(dst + ".xml"):
                problem = "the unchanged score gave no file"
            elif n == 0 and code != 0:
                problem = "the unchanged score was refused: %s" % message
        except Hang:
            problem = "no end within %d s" % limit
        except BaseException as e:  # noqa: B902 (every escape is a finding)
            problem = "escaped %s: %s" % (type(e).__name__, str(e)[:200])
        finally:
            signal.alarm(0)
        for leftover in (dst + ".xml", dst + ".xml.part"):
            if os.path.exists(leftover):
                os.remove(leftover)
        if problem:
            failed += 1
            case = os.path.join(work, "case%03d.qntx" % n)
            with open(case, "wb") as f:
                f.write(archive)
            print("case %s (%.1f s, kept as %s): %s" % (name, time.monotonic() - start, case, problem))
        else:
            passed += 1
    if not net_ok:
        failed += 1
    print("%d passed, %d failed" % (passed, failed))
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
