/*
 * Measures recognition end to end: short made-up pieces are written as MIDI, rendered to sound,
 * transcribed and scored against the notes they were made from. The counts of all pieces are
 * pooled before the limits are tested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/tests/ExternalTool.h"
#include "documents/ProjectRoad.h"

namespace {

// A note every `step` seconds, each lasting `length`.
std::vector<TranscribedNote> sequence(const std::vector<std::vector<int>>& chords, double step,
                                      double length, int velocity = 90) {
  std::vector<TranscribedNote> out;
  // The first chord starts at 0.25 s. With step 0.5 and length 0.45 the third one runs from 1.25
  // to 1.70 s.
  for (size_t i = 0; i < chords.size(); ++i)
    for (int pitch : chords[i])
      out.push_back({0.25 + i * step, 0.25 + i * step + length, pitch, velocity});
  return out;
}

struct Piece {
  const char* name;
  std::vector<TranscribedNote> notes;
};

// Each length is shorter than its step, so a repeated pitch ends before it is struck again.
std::vector<Piece> pieces() {
  return {
      {"scale", sequence({{60}, {62}, {64}, {65}, {67}, {69}, {71}, {72}}, 0.5, 0.45)},
      {"repeated", sequence({{64}, {64}, {65}, {67}, {67}, {65}, {64}, {62}, {60}, {60}, {62},
                             {64}, {64}, {62}, {62}},
                            0.3, 0.27)},
      {"intervals", sequence({{60, 64}, {62, 65}, {60, 67}, {57, 60}, {55, 67}, {53, 69}}, 0.8,
                             0.7)},
  };
}

TEST(TranscriptionQuality, RenderedPianoPiecesAreRecognised) {
  if (!canRenderMidi()) GTEST_SKIP() << "fluidsynth or the sound font is missing";
  NoteScore total;
  for (const Piece& piece : pieces()) {
    const std::string mid = testOutPath(std::string("quality-") + piece.name + ".mid");
    const std::string wav = testOutPath(std::string("quality-") + piece.name + ".wav");
    std::string error;
    ASSERT_TRUE(writeNotesAsMidi(mid, piece.notes, error)) << error;
    ASSERT_TRUE(renderMidi(mid, wav));
    ProjectRoad road;
    ASSERT_TRUE(road.transcribe(wav, 0, error)) << error;
    const NoteScore s = scoreNotes(piece.notes, road.notes);
    std::printf("%-10s reference %2d found %2d matched %2d  P %.3f R %.3f F %.3f\n", piece.name,
                s.reference, s.found, s.matched, s.precision(), s.recall(), s.fMeasure());
    // Adding counts instead of averaging ratios gives each note the same weight, whatever the size
    // of its piece.
    total.matched += s.matched;
    total.reference += s.reference;
    total.found += s.found;
  }
  std::printf("all        P %.3f R %.3f F %.3f\n", total.precision(), total.recall(),
              total.fMeasure());
  // The figures first reached (P 0.938, R 0.857, F 0.896): raise them as the
  // recognition improves.
  EXPECT_GE(total.precision(), 0.93);
  // The pieces hold 8 + 15 + 12 = 35 notes, so this needs at least 30 matches: 30 / 35 is 0.857,
  // 29 / 35 only 0.829.
  EXPECT_GE(total.recall(), 0.85);
  EXPECT_GE(total.fMeasure(), 0.89);
}

}  // namespace
