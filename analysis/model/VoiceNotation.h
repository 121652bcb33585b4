#pragma once
#include "analysis/model/MusicClef.h"
#include "analysis/model/NoteDisplayConf.h"

#include <cstdint>

class CArchive;

// The notation settings of one voice of a project.
class CVoiceNotation {
 public:
  CMusicClef clef;
  // Semitones between notation and sounding pitch (-128 .. 128).
  int32_t transposition = 0;
  // Bar lines drawn through to the next voice's staff.
  int32_t barLinesThrough = 0;
  // Tone carpet as the staff's background.
  int32_t showCarpet = 0;
  CNoteDisplayConf display;

  // int32 version 2, transposition, barLinesThrough, showCarpet (from version
  // 2; older records load 0), the clef with its own version, the display
  // settings. A damaged clef or display record and a transposition outside
  // -128..128 are refused (CArchiveException); nothing changes then.
  void serialize(CArchive& ar);

  friend bool operator==(const CVoiceNotation&, const CVoiceNotation&) = default;
};
