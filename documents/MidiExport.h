#pragma once
#include "dialogs/records/ExportDlgConf.h"
#include "documents/ProjectRecords.h"

#include <string>
#include <vector>

class CSpektrumDok;

// The MIDI export of a project's recognised tones: the spectrum view's
// command and the measuring tool call it with the export record.

// Quarter notes per minute between the first and the last beat, 10..720;
// 120 without beats (then there is no bar information).
int calcAverageTempo(const CSpektrumDok& doc);

// The voices to export: voice 0 alone for "nur [Standardstimme]" (mode 2),
// else the named voices 1..13, for mode 1 only those shown.
std::vector<int> getExportVoices(const CSpektrumDok& doc, int voicesMode,
                                 const std::vector<CVoiceViewFlags>& viewFlags);

struct CMidiExportResult {
  bool written = false;
  int notes = 0;      // note ons written
  std::string error;  // the writer's message when not written
};

// Writes a Standard MIDI File of the voices to path (through a temporary
// file). editProfile picks the wave lines of voices played as wave lines.
CMidiExportResult exportMidiFile(const CSpektrumDok& doc, const CMidiExportDlgConf& conf,
                                 const std::vector<int>& voices, int editProfile,
                                 const std::string& path);
