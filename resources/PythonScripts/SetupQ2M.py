"""Sets the few options of QntToMusic.py, line by line on the console.

Usage: SetupQ2M.py [-l1]
Each option is shown with its value; Enter keeps it, a new value replaces
it. The options are saved at the end.
"""
import sys

import q2m_options

YES = {"j", "ja", "y", "yes", "1"}
NO = {"n", "nein", "no", "0"}


def ask(prompt):
    sys.stdout.write(prompt)
    sys.stdout.flush()
    line = sys.stdin.readline()
    if not line:
        return None
    return line.rstrip("\r\n")


def main(argv):
    # Bytes that are no text of the console's encoding reach the check of
    # each value, which refuses them, rather than ending the set-up.
    if hasattr(sys.stdin, "reconfigure"):
        sys.stdin.reconfigure(errors="surrogateescape")
    opts = q2m_options.load()
    print("Konfiguration QntToMusic")
    print("Eingabetaste übernimmt den angezeigten Wert.")
    for key, text in q2m_options.DESCRIPTIONS.items():
        value = opts[key]
        shown = ("ja" if value else "nein") if isinstance(value, bool) else value
        while True:
            answer = ask("%s [%s]: " % (text, shown))
            if answer is None or answer.strip() == "":
                break
            if isinstance(value, bool):
                a = answer.strip().lower()
                if a in YES or a in NO:
                    opts[key] = a in YES
                    break
                print("Bitte 'ja' oder 'nein' eingeben.")
            else:
                # Only what the converter reads: a value too long for the
                # file is asked for again.
                try:
                    q2m_options.encode(dict(opts, **{key: answer.strip()}))
                except q2m_options.OptionsError as e:
                    print("%s Der Wert wird nicht übernommen." % e)
                    continue
                opts[key] = answer.strip()
                break
    try:
        q2m_options.save(opts)
    except q2m_options.OptionsError as e:
        print("Fehler: Die Einstellungen können nicht gespeichert werden: %s" % e)
        return 1
    except OSError as e:
        print("Fehler: Die Einstellungen können nicht gespeichert werden: %s." % q2m_options.os_reason(e))
        return 1
    print("Einstellungen gespeichert.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
