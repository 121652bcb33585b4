#pragma once
#include "analysis/AccompHarmRhythmConfig.h"
#include "analysis/BassBeatAreaConfig.h"
#include "analysis/PitchAreaConfig.h"
#include "analysis/model/MusicClef.h"
#include "analysis/model/NoteDisplayConf.h"
#include "analysis/model/TimeSignature.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// Parameters of a melody voice.
struct CToneCognMelodyParams {
  double _dThr = 0;
  // Shortest melody tone that is notated, in seconds.
  double dMinDur = 0;
  CPitchAreaConfig _pitchArea;
  int32_t bPreferSinging = 0;
  int32_t bPreferHigh = 0;
  int32_t bImproveUnclean = 0;
  // Note display: grid and shortest rest as denominators, triplet flag.
  int32_t nGrid = 0;
  int32_t nMinRest = 0;
  int32_t bTriplets = 0;
  // Preview: 0 wave, 1 pitch curves, 2 MIDI unquantised, 3 MIDI as written.
  int32_t nPlayMode = 0;
  double dWaveVol = 0;
  int32_t _nVol = 0;
  int32_t _bVelVar = 0;
  int32_t _nVelFixed = 0;
  double _dVelVarF = 0;
  int32_t _nInstr = 0;
  int32_t nMidiOctave = 0;
  CMusicClef _clef;
  int32_t _bBarLine = 0;
  friend bool operator==(const CToneCognMelodyParams&, const CToneCognMelodyParams&) = default;
};

// Parameters of an accompaniment voice.
struct CToneCognAccompParams {
  double _dThr = 0;
  CPitchAreaConfig _pitchArea;
  CAccompHarmRhythmConfig accompConfig;
  // No semitone clusters where all loud tones are taken.
  int32_t bNoSemitones = 0;
  // First voice of a voice group.
  int32_t bGroupStart = 0;
  int32_t _nVol = 0;
  int32_t _bVelVar = 0;
  int32_t _nVelFixed = 0;
  double _dVelVarF = 0;
  int32_t _nInstr = 0;
  CMusicClef _clef;
  int32_t _bBarLine = 0;
  friend bool operator==(const CToneCognAccompParams&, const CToneCognAccompParams&) = default;
};

// Parameters of a bass voice.
struct CToneCognBassParams {
  double _dThr = 0;
  CPitchAreaConfig _pitchArea;
  // "Erlaubte Tonwechsel" (index 0) and "Erzwungene Wiederanschläge" (index 1).
  CBassBeatAreaConfig bassChanges;
  CBassBeatAreaConfig bassAttacks;
  int32_t _nVol = 0;
  int32_t _bVelVar = 0;
  int32_t _nVelFixed = 0;
  double _dVelVarF = 0;
  int32_t _nInstr = 0;
  CMusicClef _clef;
  int32_t _bBarLine = 0;
  friend bool operator==(const CToneCognBassParams&, const CToneCognBassParams&) = default;
};

// One recognition voice of the tone cognition. It keeps a parameter section
// for each type, so that changing the type and back keeps each type's
// settings; only the section of the current type is used.
class CToneCognVoice {
 public:
  enum Type { melody = 0, accompaniment = 1, bass = 2 };
  enum { currentVersion = 106 };

  int32_t nType = melody;
  // 1 for the first voice of its type in a set; selects the type defaults.
  int32_t bFirst = 1;
  std::string strName;
  CToneCognMelodyParams melodySection;
  CToneCognAccompParams accompSection;
  CToneCognBassParams bassSection;

  // A first melody under 4/4.
  CToneCognVoice();

  // Sets type and first; for types 0..2 also the name and that type's whole
  // section to its defaults. The other sections keep their values.
  void setType(int type, int first, CTimeSignature ts);

  // The parameters every section has, in the section of the current type.
  // A type outside 0..2 ends the program.
  double& _dThr();
  CPitchAreaConfig& _pitchArea();
  int32_t& _nVol();
  int32_t& _bVelVar();
  int32_t& _nVelFixed();
  double& _dVelVarF();
  int32_t& _nInstr();
  CMusicClef& _clef();
  int32_t& _bBarLine();
  const CPitchAreaConfig& _pitchArea() const;

  // "Melodie", "Begleitung", "Bass" or "M", "B", "Ba"; other types end the program.
  static std::string getTypeString(int type, bool shortForm);
  static int getNumPresets(int type);
  // Menu texts of the voice presets; a bad type or preset ends the program.
  static std::string getPresetName(int type, int preset);
  static void getPresetMenuGroups(int type, std::vector<int>& first, std::vector<int>& last);
  // The type's first-voice defaults, then the preset's changes; bFirst = first.
  void setPreset(int type, int first, int preset, CTimeSignature ts);

  // Adapts the accompaniment or bass configurations; true when they changed.
  bool setTimeSignature(CTimeSignature ts);

  CNoteDisplayConf getNoteDisplayConf() const;
  void setNoteDisplayConf(const CNoteDisplayConf& conf);

  CToneCognVoice& copyFrom(const CToneCognVoice& other) { return *this = other; }

  // version < 0: standalone, with a version word of its own (106); else
  // embedded in a record of that version. Storing writes the current layout.
  // Loading refuses a type outside 0..2 and leaves the voice unchanged when
  // it fails.
  void serialize(CArchive& ar, int version = -1);

  friend bool operator==(const CToneCognVoice&, const CToneCognVoice&) = default;

 private:
  template <typename T>
  T& field(T CToneCognMelodyParams::*m, T CToneCognAccompParams::*a, T CToneCognBassParams::*b,
           const char* name);
};
