"""Checks `sonolab-measure transcribe` on an MP3 of a rendered piano melody.

Usage: transcribe_check.py TOOL OUTDIR

The melody is written with mido, rendered with fluidsynth, encoded with
ffmpeg (libmp3lame); the tool must write a MIDI file that mido reads with
every note of the melody (same pitch, onset within 70 ms: MP3 adds a few
milliseconds of its own), print its JSON line, and give the same result on
one thread and on four. Programs are started with argument lists only.
"""
import json
import os
import subprocess
import sys

import mido

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
# (pitch, start in beats, length in beats) at 120 beats a minute.
MELODY = [(67, 0, 1), (64, 1, 1), (65, 2, 1), (67, 3, 1), (72, 4, 2), (71, 6, 1), (69, 7, 1),
          (67, 8, 1), (65, 9, 1), (64, 10, 1), (62, 11, 1), (60, 12, 2)]
SECONDS_PER_BEAT = 0.5
LEAD_IN = 0.25


def write_melody(path):
    tpq = 480
    midi = mido.MidiFile(ticks_per_beat=tpq)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    track.append(mido.Message("program_change", program=0, time=0))
    events = []
    for pitch, start, length in MELODY:
        on = int(round((LEAD_IN / SECONDS_PER_BEAT + start) * tpq))
        off = on + int(round(length * tpq * 0.9))
        events.append((on, 1, pitch, 90))
        events.append((off, 0, pitch, 0))
    events.sort()
    now = 0
    for tick, kind, pitch, velocity in events:
        msg = "note_on" if kind else "note_off"
        track.append(mido.Message(msg, note=pitch, velocity=velocity, time=tick - now))
        now = tick
    midi.save(path)


def run(argv):
    result = subprocess.run(argv, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(argv), result.stdout, result.stderr))
    return result.stdout


def read_notes(path):
    """(onset seconds, pitch) of every note of a MIDI file, through mido."""
    notes = []
    now = 0.0
    for msg in mido.MidiFile(path):
        now += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            notes.append((now, msg.note))
    return notes


def main():
    tool, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    mid = os.path.join(out, "melody.mid")
    wav = os.path.join(out, "melody.wav")
    mp3 = os.path.join(out, "melody.mp3")
    write_melody(mid)
    run(["fluidsynth", "-ni", "-q", "-g", "1.0", "-F", wav, "-r", "44100", "-O", "s16", "-T", "wav",
         SOUND_FONT, mid])
    run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "192k", mp3])

    results = []
    for threads in ("1", "4"):
        got_mid = os.path.join(out, "got-%s.mid" % threads)
        got_csv = os.path.join(out, "got-%s.csv" % threads)
        line = run([tool, "transcribe", mp3, "--mid", got_mid, "--csv", got_csv,
                    "--threads", threads])
        report = json.loads(line)
        for key in ("audio_s", "recognition_s", "notes"):
            if key not in report:
                sys.exit("no %s in %s" % (key, line))
        with open(got_mid, "rb") as f:
            midi_bytes = f.read()
        with open(got_csv) as f:
            csv = f.read()
        results.append((midi_bytes, csv, report["notes"]))
        notes = read_notes(got_mid)
        if len(notes) != report["notes"] or len(csv.splitlines()) != report["notes"] + 1:
            sys.exit("note counts differ: MIDI %d, CSV %d, report %d"
                     % (len(notes), len(csv.splitlines()) - 1, report["notes"]))
        missing = []
        for pitch, start, _ in MELODY:
            onset = LEAD_IN + start * SECONDS_PER_BEAT
            if not any(p == pitch and abs(t - onset) <= 0.07 for t, p in notes):
                missing.append((pitch, onset))
        if missing:
            sys.exit("melody notes not found (threads %s): %s\nfound: %s" % (threads, missing, notes))
        if len(notes) > len(MELODY) + 2:
            sys.exit("too many notes: %s" % notes)
    if results[0] != results[1]:
        sys.exit("one thread and four threads give different results")
    print("melody of %d notes found; %d notes written" % (len(MELODY), results[0][2]))


if __name__ == "__main__":
    main()
