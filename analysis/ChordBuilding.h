#pragma once
#include "analysis/model/MusicChord.h"
#include "analysis/model/Rational.h"

#include <cstdint>
#include <vector>

class CAlterationSet;
class CBeatList;
class CNotationConfig;
class CTimeSignature;
class CToneNote;

// Writes a voice's quantised tones (Q, E from quantizeToneRhythmTimes) as
// score chords and rests filling the range between two bar-line beats.
// Tones with equal Q become one chord spelled in the configuration's key;
// alterations choose the spelling (-1 flats, 0 the alteration set, +1
// sharps). Lengths are split into tied notes that never cross a bar line.
// Bad indices or vector sizes end the program.
void createChords(const CBeatList& beats, int firstBeat, int lastBeat,
                  const std::vector<CFraction>& Q, const std::vector<CFraction>& E,
                  const std::vector<int32_t>& pitches, const std::vector<int32_t>& alterations,
                  const std::vector<CToneNote*>& notes, const CTimeSignature& ts,
                  const CNotationConfig& config, const CAlterationSet& alterationSet,
                  std::vector<CMusicChord>& chords);

// Rests from one position to another, each within its bar and ending on a
// multiple of its own value counted from the bar line.
void appendRests(const CTimeSignature& ts, CFraction from, CFraction to,
                 std::vector<CMusicChord>& chords);

// chord from start to end: one triplet note for a triplet length, else
// pieces (dotted where they fit) tied together and broken at bar lines.
void appendTiedNote(const CTimeSignature& ts, CFraction start, CFraction end,
                    const CMusicChord& chord, std::vector<CMusicChord>& chords);
