#pragma once
#include "analysis/model/TimeSignature.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// The pattern of one rhythm area of an accompaniment.
class CAccompPatternRecord {
 public:
  enum Type { rest = 0, heldChord = 1, repeatedChords = 2, brokenChords = 3 };

  int32_t type = brokenChords;
  // 0 all loud tones, 1 all loud chord tones, 2 all chord tones.
  int32_t toneSelection = 1;
  // 1: only the special tones below sound, taken from the voice group's tones.
  int32_t specialTonesActive = 0;
  // Highest, 2nd, 3rd and 4th highest tone; at least one is 1.
  std::vector<int32_t> specialTones{1, 0, 0, 0};
  // Note value 1/grid of repeated or broken chords: 1 .. 32.
  int32_t grid = 8;
  // 0 up first, 1 down first.
  int32_t brokenDirection = 0;
  // 0 none, 1 to the next rhythm area, 2 to the next harmony change.
  int32_t sustain = 1;

  // Version 4 written, 1 to 4 read. Loading brings the special tones to four
  // entries with at least one set and the grid into 1..32; a code outside its
  // range takes the default.
  void serialize(CArchive& ar);

  friend bool operator==(const CAccompPatternRecord&, const CAccompPatternRecord&) = default;
};

// How an accompaniment voice plays within one bar: where the harmony may
// change, the rhythm areas, and a pattern per rhythm area. Positions are in
// beats from the start of the bar (0 .. numerator).
class CAccompHarmRhythmConfig {
 public:
  enum { numPresets = 20 };

  CTimeSignature timeSig;
  std::vector<double> harmBounds;
  std::vector<double> rhythmBounds;
  // One fewer than rhythmBounds: area i runs from rhythm bound i to i + 1.
  std::vector<CAccompPatternRecord> rhythmAreas;

  CAccompHarmRhythmConfig();

  // Two halves for an even numerator above 3, else one area; every area
  // broken chords (or held chords) with grid min(2·denominator, 32).
  void reset(bool brokenChords, CTimeSignature ts);
  // False when ts is the one held. A new denominator scales the grids; a new
  // numerator resets.
  bool setTimeSignature(bool brokenChords, CTimeSignature ts);
  // Preset 0..19 for ts; another number leaves the reset configuration.
  void setPreset(int preset, CTimeSignature ts);
  // Ends the program for a value outside 0..19.
  static std::string getPresetName(int preset);
  static void getPresetMenuGroups(std::vector<int>& first, std::vector<int>& last);

  // pos strictly inside the bar (other positions are ignored). A new harmony
  // bound is a rhythm bound too; a new rhythm bound splits its area into two
  // equal ones.
  void addHarmBound(double pos);
  void addRhythmBound(double pos);
  // Inner bounds only (1 .. size − 2); other indices end the program.
  void removeHarmBound(int index);
  // Removes the area starting there and a harmony bound at the same place.
  void removeRhythmBound(int index);

  // The finest note value (denominator 1..32) the bounds and patterns need.
  int getFinestNoteValue() const;

  // Version 1. Loading leaves the record unchanged when it fails; a
  // configuration whose area count does not fit its rhythm bounds is reset
  // (broken chords, its own time signature).
  void serialize(CArchive& ar);

  friend bool operator==(const CAccompHarmRhythmConfig&, const CAccompHarmRhythmConfig&) = default;
};
