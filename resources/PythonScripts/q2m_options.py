"""Options shared by QntToMusic.py and SetupQ2M.py.

They live in a small JSON file in the user's data folder, never beside the
scripts (the program folder is not written to).
"""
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


def load():
    opts = dict(DEFAULTS)
    try:
        with open(options_path(), encoding="utf-8") as f:
            stored = json.load(f)
        for key, value in stored.items():
            if key in DEFAULTS and isinstance(value, type(DEFAULTS[key])):
                opts[key] = value
    except (OSError, ValueError, AttributeError):
        pass
    return opts


def save(opts):
    path = options_path()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({k: opts[k] for k in DEFAULTS}, f, ensure_ascii=False, indent=1)
    os.replace(tmp, path)
