#pragma once
#include "analysis/ChordSymbol.h"
#include "analysis/model/TemplateRecog.h"

#include <vector>

class CPitchAreaConfig;

// Finds the chord whose tones best match the amplitudes of a stretch of
// pitches, among the 144 chord templates (12 types x 12 roots).
class CChordRecog : public CTemplateRecog<CChordSymbol> {
 public:
  // Builds the templates once; a second call does nothing.
  void init();
  // amplitudes[i] belongs to MIDI pitch firstPitch + i and counts with the
  // larger of the two areas' weights at that pitch. bassPitch is a MIDI
  // pitch or -1. Among templates within 1 % of the best, one whose root (or,
  // for a diminished seventh, implied dominant root) is the bass is
  // preferred. False, leaving result untouched, when nothing scores above 0
  // or the best template is a root alone; else result holds the chord, with
  // the bass's pitch class as bass when one was given. Ends the program when
  // not initialised.
  bool analyzeChord(int firstPitch, const std::vector<double>& amplitudes,
                    const CPitchAreaConfig& area1, const CPitchAreaConfig& area2, int bassPitch,
                    CChordSymbol& result);
};
