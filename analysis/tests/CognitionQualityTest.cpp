#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/MidiFile.h"
#include "audio/tests/ExternalTool.h"
#include "documents/ProjectRoad.h"

namespace {

// A piece at 120 beats a minute in 4/4: a bar is 2 s. The music starts
// after one silent bar, as when the figures below were first measured.
constexpr double leadIn = 2.0;

struct Part {
  int channel, program;
  std::vector<TranscribedNote> notes;
};

struct Piece {
  const char* name;
  std::vector<Part> parts;      // 0 melody (may be empty), 1 chords, 2 bass
  std::vector<CChordSymbol> bars;  // the chord of each bar
  bool sung = true;             // the melody with a singer's vibrato
};

void add(std::vector<TranscribedNote>& out, double beat, double beats, int pitch, int vel) {
  out.push_back({leadIn + beat * 0.5, leadIn + (beat + beats) * 0.5 - 0.02, pitch, vel});
}

// Block chords of whole bars, a bass on beats 1 and 3, and a melody in
// quarters and halves above.
Piece melodyOverChords() {
  Piece p{"melody-chords", {{0, 73, {}}, {1, 0, {}}, {2, 32, {}}}, {}};
  const int roots[] = {0, 5, 7, 0, 9, 2, 7, 0};
  const int types[] = {2, 2, 2, 2, 3, 3, 2, 2};
  const std::vector<std::vector<int>> melody = {
      {72, 76, 79, 76}, {77, 81, 77, 72}, {74, 79, 83, 79}, {76, 72, 0, 0},
      {76, 72, 69, 72}, {74, 77, 81, 77}, {74, 71, 67, 71}, {72, 0, 0, 0}};
  for (int bar = 0; bar < 8; ++bar) {
    const int r = roots[bar];
    const int third = types[bar] == 3 ? 3 : 4;
    for (int i : {0, third, 7}) add(p.parts[1].notes, bar * 4, 4, 60 + (r + i) % 12, 70);
    add(p.parts[2].notes, bar * 4, 2, 36 + r, 95);
    add(p.parts[2].notes, bar * 4 + 2, 2, 36 + (r + 7) % 12, 95);
    for (int b = 0; b < 4; ++b) {
      const int pitch = melody[bar][b];
      if (pitch == 0) continue;
      const int len = b + 1 < 4 && melody[bar][b + 1] == 0 ? 4 - b : 1;
      add(p.parts[0].notes, bar * 4 + b, len, pitch, 100);
    }
    p.bars.push_back(CChordSymbol(types[bar], r, r));
  }
  return p;
}

// The melody of melodyOverChords alone, steady, on one instrument.
Piece soloMelody(const char* name, int program) {
  Piece p = melodyOverChords();
  p.name = name;
  p.parts.resize(1);
  p.parts[0].program = program;
  p.sung = false;
  return p;
}

// Inversions and slash basses: C/E, F/A, G/B, Am, Dm/F, G, C/G, C.
Piece inversions() {
  Piece p{"inversions", {{0, 73, {}}, {1, 0, {}}, {2, 32, {}}}, {}};
  struct Bar {
    int root, type, bass;
  };
  const Bar bars[] = {{0, 2, 4}, {5, 2, 9}, {7, 2, 11}, {9, 3, 9},
                      {2, 3, 5}, {7, 2, 7}, {0, 2, 7}, {0, 2, 0}};
  for (int bar = 0; bar < 8; ++bar) {
    const Bar& b = bars[bar];
    const int third = b.type == 3 ? 3 : 4;
    for (int i : {0, third, 7}) add(p.parts[1].notes, bar * 4, 4, 60 + (b.root + i) % 12, 75);
    add(p.parts[2].notes, bar * 4, 4, 36 + b.bass, 95);
    p.bars.push_back(CChordSymbol(b.type, b.root, b.bass));
  }
  return p;
}

bool writePiece(const std::string& path, const Piece& piece, std::string& error) {
  CMidiFileTrack conductor;
  conductor.addTempo(0, 500000);
  std::vector<CMidiFileTrack> tracks(piece.parts.size());
  for (size_t i = 0; i < piece.parts.size(); ++i) {
    const Part& part = piece.parts[i];
    struct Event {
      int tick, key, velocity;  // key -1: a pitch bend of value velocity
    };
    std::vector<Event> events;
    int lastTick = 0;
    for (const TranscribedNote& n : part.notes) {
      events.push_back({int(std::lround(n.onset * 960)), n.pitch, n.velocity});
      events.push_back({int(std::lround(n.offset * 960)), n.pitch, 0});
      lastTick = std::max(lastTick, events.back().tick);
    }
    // A sung melody has a vibrato of +-0.35 semitone at 5.5 Hz.
    if (i == 0 && piece.sung)
      for (int t = 0; t <= lastTick; t += 10)
        events.push_back({t, -1, 8192 + int(std::lround(0.35 / 2 * 8191 *
                                                          std::sin(2 * M_PI * 5.5 * t / 960.0)))});
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick < b.tick || (a.tick == b.tick && a.velocity < b.velocity);
    });
    tracks[i].addProgramChange(0, part.channel, part.program);
    for (const Event& e : events) {
      if (e.key < 0)
        tracks[i].addPitchBend(e.tick, part.channel, e.velocity);
      else
        tracks[i].addNote(e.tick, part.channel, e.key, e.velocity);
    }
  }
  CMidiFile file;
  file.setDivision(480);
  file.addTrack(&conductor);
  for (CMidiFileTrack& t : tracks) file.addTrack(&t);
  if (file.write(path) == 1) return true;
  error = file.getError();
  return false;
}

// Share of bars whose chord on the second beat is the expected one (the
// chord may change on the third).
double chordShare(const CognizeRoad& road, const std::vector<CChordSymbol>& bars) {
  int right = 0;
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    const double mid = leadIn + bar * 2.0 + 0.5;
    const CognizedChord* found = nullptr;
    for (const CognizedChord& c : road.chords)
      if (c.start <= mid) found = &c;
    if (found && found->symbol == bars[bar]) ++right;
  }
  return double(right) / bars.size();
}

TEST(CognitionQuality, RenderedPiecesGiveMelodyBassAndChords) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  NoteScore melody, bass;
  double shareSum = 0.0;
  const Piece pieces[] = {melodyOverChords(), inversions()};
  for (const Piece& piece : pieces) {
    const std::string mid = testOutPath(std::string("cognition-") + piece.name + ".mid");
    const std::string wav = testOutPath(std::string("cognition-") + piece.name + ".wav");
    std::string error;
    ASSERT_TRUE(writePiece(mid, piece, error)) << error;
    ASSERT_TRUE(renderMidi(mid, wav));
    CognizeRoad road;
    ASSERT_TRUE(road.run(wav, 0, error)) << error;
    const NoteScore m = scoreNotes(piece.parts[0].notes, road.notesOfType(CToneCognVoice::melody));
    const NoteScore b = scoreNotes(piece.parts[2].notes, road.notesOfType(CToneCognVoice::bass));
    const double share = chordShare(road, piece.bars);
    std::printf("%-14s melody F %.3f (%d/%d/%d)  bass F %.3f (%d/%d/%d)  chords %.3f\n",
                piece.name, m.fMeasure(), m.matched, m.reference, m.found, b.fMeasure(),
                b.matched, b.reference, b.found, share);
    std::string found;
    for (const CognizedChord& c : road.chords) found += c.text + " ";
    std::printf("  chords found: %s\n", found.c_str());
    melody.matched += m.matched;
    melody.reference += m.reference;
    melody.found += m.found;
    bass.matched += b.matched;
    bass.reference += b.reference;
    bass.found += b.found;
    shareSum += share;
  }
  const double share = shareSum / 2;
  std::printf("all            melody F %.3f  bass F %.3f  chords %.3f\n", melody.fMeasure(),
              bass.fMeasure(), share);
  // The figures first measured (melody F 0.784, bass F 0.880, chords
  // 0.688): raise them as the cognition improves.
  EXPECT_GE(melody.fMeasure(), 0.78);
  EXPECT_GE(bass.fMeasure(), 0.87);
  EXPECT_GE(share, 0.68);
}

TEST(CognitionQuality, SteadyInstrumentalMelodyUnderItsPreset) {
  // A new project's melody voice prefers singing and leaves a steady
  // instrument out by design (F 0 on both); the preset a user picks for it
  // finds it.
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  struct Case {
    const char* name;
    int program;
    double floor;  // the melody F first measured: raise it as the cognition improves
  };
  for (const Case& c : {Case{"solo-flute", 73, 0.70}, Case{"solo-piano", 0, 0.92}}) {
    const char* name = c.name;
    const int program = c.program;
    const Piece piece = soloMelody(name, program);
    const std::string mid = testOutPath(std::string("cognition-") + piece.name + ".mid");
    const std::string wav = testOutPath(std::string("cognition-") + piece.name + ".wav");
    std::string error;
    ASSERT_TRUE(writePiece(mid, piece, error)) << error;
    ASSERT_TRUE(renderMidi(mid, wav));
    CognizeRoad sung, instrumental;
    ASSERT_TRUE(instrumental.setMelodyPreset("instrumentale Melodie"));
    ASSERT_TRUE(sung.run(wav, 0, error)) << error;
    ASSERT_TRUE(instrumental.run(wav, 0, error)) << error;
    const NoteScore s = scoreNotes(piece.parts[0].notes, sung.notesOfType(CToneCognVoice::melody));
    const NoteScore m =
        scoreNotes(piece.parts[0].notes, instrumental.notesOfType(CToneCognVoice::melody));
    std::printf("%-14s melody F %.3f (%d/%d/%d), preferring singing %.3f (%d/%d/%d)\n", name,
                m.fMeasure(), m.matched, m.reference, m.found, s.fMeasure(), s.matched,
                s.reference, s.found);
    EXPECT_GE(m.fMeasure(), c.floor) << name;
  }
}

}  // namespace
