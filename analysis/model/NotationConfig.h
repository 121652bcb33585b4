#pragma once
#include "analysis/model/AlterationSet.h"
#include "analysis/model/MusicKey.h"
#include "analysis/model/TimeSignature.h"

#include <cstdint>

class CArchive;

// The project-wide notation settings: key, time signature, score-window
// layout and the spelling of the black keys.
class CNotationConfig {
 public:
  // Its versions follow the numbering of the project file.
  static constexpr int32_t archiveVersion = 71;

  CMusicKey key;
  CTimeSignature timeSignature;
  int32_t showStandardVoice = 1;
  // Pixels between staff lines (2 .. 50, even).
  int32_t lineDistance = 6;
  // Between two staves, in line distances (1 .. 50).
  int32_t staffDistance = 4;
  // Between a bar line and the notes, in % of the bar width (0 .. 50).
  int32_t barNoteDistance = 10;
  // Colour intensity of the score window in % (0 .. 100).
  int32_t colourIntensity = 100;
  CAlterationSet alterations;

  // Stores version 71 and every field. Loading starts from the defaults and
  // reads each field only when the stored version holds it; a damaged key,
  // time signature or alteration set and layout values outside their ranges
  // are refused (CArchiveException) and nothing changes then.
  void serialize(CArchive& ar);

  friend bool operator==(const CNotationConfig&, const CNotationConfig&) = default;
};
