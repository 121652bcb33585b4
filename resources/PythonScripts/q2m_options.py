"""Options shared by QntToMusic.py and SetupQ2M.py.

They live in a small JSON file in the user's data folder, never beside the
scripts (the program folder is not written to).
"""
import errno
import json
import os

DEFAULTS = {
    "systemBreaks": True,      # keep the score's systems as MusicXML system breaks
    "chordSymbols": True,      # write chord symbols (harmony or words)
    "title": "",               # work title; empty: the input's file name
    "composer": "",
}

DESCRIPTIONS = {
    "systemBreaks": "Systemumbrüche übernehmen (ja/nein)",
    "chordSymbols": "Akkordsymbole übernehmen (ja/nein)",
    "title": "Titel (leer: Dateiname)",
    "composer": "Komponist",
}


def options_path():
    base = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "quintor-software", "quintor sonolab", "QntToMusic.json")


# The file holds a few short values; anything much larger or nested is not
# ours and is not parsed at all.
MAX_BYTES = 64 * 1024
MAX_DEPTH = 4


# What the system's error numbers mean, in the words of the refusals.
ERRNO_TEXTS = {
    errno.ENOENT: "die Datei oder ihr Ordner existiert nicht",
    errno.EACCES: "der Zugriff ist nicht erlaubt",
    errno.EPERM: "der Zugriff ist nicht erlaubt",
    errno.EISDIR: "das ist ein Ordner",
    errno.ENOTDIR: "ein Teil des Pfades ist kein Ordner",
    errno.ENOSPC: "der Datenträger ist voll",
    errno.EDQUOT: "das Kontingent des Datenträgers ist erschöpft",
    errno.EROFS: "der Datenträger ist schreibgeschützt",
    errno.EIO: "ein Ein-/Ausgabefehler",
    errno.ENAMETOOLONG: "der Name ist zu lang",
    errno.ELOOP: "der Pfad führt über zu viele Verweise",
    errno.EMFILE: "zu viele offene Dateien",
    errno.EFBIG: "die Datei wird zu groß",
    errno.EEXIST: "eine Datei dieses Namens ist im Weg",
}


def os_reason(e):
    """The German reason of a failed system call."""
    text = ERRNO_TEXTS.get(e.errno)
    if text is None:
        text = "Fehler %d des Betriebssystems" % e.errno if e.errno else "ein Fehler des Betriebssystems"
    return text


class OptionsError(Exception):
    pass


def _depth(text):
    depth = deepest = 0
    in_string = escaped = False
    for ch in text:
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif ch in "]}":
            depth -= 1
    return deepest


def size_text():
    return "%d KB" % (MAX_BYTES // 1024)


def parse(data, name):
    """The options in the bytes data of the file called name, as a dict.
    Raises OptionsError for bytes the converter does not read: too many,
    too deeply nested, no UTF-8 text or no JSON object. A byte order mark
    before the text is passed over, as editors write one."""
    if len(data) > MAX_BYTES:
        raise OptionsError("Die Einstellungsdatei '%s' ist größer als %s." % (name, size_text()))
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        raise OptionsError("Die Einstellungsdatei '%s' ist kein UTF-8-Text." % name)
    if _depth(text) > MAX_DEPTH:
        raise OptionsError("Die Einstellungsdatei '%s' ist zu tief verschachtelt." % name)
    try:
        stored = json.loads(text)
    except json.JSONDecodeError as e:
        raise OptionsError("Die Einstellungsdatei '%s' ist beschädigt (kein gültiges JSON in Zeile %d, "
                           "Spalte %d)." % (name, e.lineno, e.colno))
    except (ValueError, RecursionError) as e:
        # Python refuses integers of more digits than its limit.
        why = "eine Zahl hat zu viele Ziffern" if "digits" in str(e) else "ein Wert lässt sich nicht lesen"
        raise OptionsError("Die Einstellungsdatei '%s' ist beschädigt (%s)." % (name, why))
    if not isinstance(stored, dict):
        raise OptionsError("Die Einstellungsdatei '%s' ist beschädigt (sie enthält kein JSON-Objekt)." % name)
    return stored


def read_stored(path):
    """The stored options as a dict; {} when there is no file. Raises
    OptionsError for a file that cannot be read or parsed."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_BYTES + 1)
    except FileNotFoundError:
        return {}
    except OSError as e:
        raise OptionsError("Die Einstellungsdatei '%s' kann nicht gelesen werden: %s." % (path, os_reason(e)))
    return parse(data, path)


def encode(opts):
    """The bytes of the options file for opts. Raises OptionsError when the
    converter would refuse them: the set-up saves only what it reads."""
    text = json.dumps({k: opts[k] for k in DEFAULTS}, ensure_ascii=False, indent=1)
    try:
        data = text.encode("utf-8")
    except UnicodeEncodeError:
        raise OptionsError("Die Einstellungen enthalten Zeichen, die kein UTF-8-Text sind.")
    if len(data) > MAX_BYTES:
        raise OptionsError("Die Einstellungen wären größer als %s." % size_text())
    parse(data, options_path())
    return data


def load(strict=False):
    """The options over the defaults. A damaged file raises OptionsError
    when strict, else the defaults stand (the set-up then writes it anew)."""
    opts = dict(DEFAULTS)
    try:
        stored = read_stored(options_path())
    except OptionsError:
        if strict:
            raise
        stored = {}
    for key, value in stored.items():
        if key in DEFAULTS and isinstance(value, type(DEFAULTS[key])):
            opts[key] = value
    return opts


def open_new(path):
    """A new file open for writing text, never through a link; a plain file
    of that name is the leftover of a killed run and goes first."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0)
    try:
        fd = os.open(path, flags, 0o600)
    except FileExistsError:
        if os.path.islink(path) or not os.path.isfile(path):
            raise
        os.remove(path)
        fd = os.open(path, flags, 0o600)
    return os.fdopen(fd, "w", encoding="utf-8")


def write_new(path, text):
    with open_new(path) as f:
        f.write(text)
        # On the disk before it may take the old file's place: a power cut
        # must leave the old options or the new, never an empty file.
        f.flush()
        os.fsync(f.fileno())


def save(opts):
    """Replaces the options file. Raises OptionsError for options the
    converter would refuse, before anything is written; OSError when the
    file is not replaced, or when its new name may not survive a power cut."""
    data = encode(opts)
    path = options_path()
    folder_path = os.path.dirname(path)
    os.makedirs(folder_path, exist_ok=True)
    tmp = path + ".tmp"
    # A folder we may not read cannot be flushed; the new name stands all
    # the same once the system writes the folder back.
    try:
        folder = os.open(folder_path, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        folder = None
    try:
        try:
            write_new(tmp, data.decode("utf-8"))
            os.replace(tmp, path)
        except OSError:
            try:
                os.remove(tmp)
            except OSError:
                pass
            raise
        if folder is not None:
            try:
                os.fsync(folder)
            except OSError as e:
                # Some file systems cannot flush a folder: nothing to wait for.
                if e.errno != errno.EINVAL:
                    raise
    finally:
        if folder is not None:
            os.close(folder)
