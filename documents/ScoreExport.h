#pragma once
#include "dialogs/records/ExportDlgConf.h"

#include <cstddef>
#include <string>
#include <vector>

class CSpektrumDok;

// The score export: the chosen voices of a project with bar lines as a
// QntXML score ("score.xml" packed into a ".qntx" archive), or converted
// from it into MusicXML by QntToMusic.py. The spectrum view's command and
// the measuring tool call it with the export record.

// The namespace of QntXML scores.
extern const char* const kQntXmlNamespace;

struct CScoreExportResult {
  bool written = false;
  bool hasNotes = false;  // false: the caller warns that the file holds no note
  std::string error;
};

// What a QntXML score holds, counted as the MusicXML converter counts it.
struct CQntXmlScoreSize {
  size_t bytes = 0;
  size_t items = 0;        // elements and attributes
  size_t notes = 0;        // heads of chords, rests and chords without heads
  size_t symbols = 0;      // chord symbols
  size_t systems = 0;
  size_t longestName = 0;  // characters of the longest staff name
  // The written octaves of the heads, in MusicXML's counting (middle C
  // opens octave 4), the lowest and the highest, each with the staff name
  // of the first voice that has it.
  int lowestOctave = 4, highestOctave = 4;
  std::string lowestVoice, highestVoice;
};

// What the MusicXML export takes: the converter's limits. A score within
// them converts; the export refuses a larger one before it writes anything.
struct MusicXmlLimits {
  static constexpr size_t bytes = 256u << 20;
  static constexpr size_t items = 4'000'000;
  static constexpr size_t notes = 200'000;
  static constexpr size_t symbols = 3'000;
  static constexpr size_t systems = 50'000;
  static constexpr size_t nameChars = 1'000;
  // The octaves of a written head's step (its alteration may go past them).
  static constexpr int lowestOctave = 0;
  static constexpr int highestOctave = 9;
};

// The German message that refuses a score beyond MusicXmlLimits; empty for
// a score within them.
std::string musicXmlLimitError(const CQntXmlScoreSize& size);

// The QntXML document's bytes (ISO-8859-1). hasNotes tells whether any
// exported voice has a note; false for a project without beats. For MusicXML
// (conf's format 1) every head is written in its own octave; the staff's, and
// QntXML's, fold them into ten octaves. size, when given, receives what the
// score holds; a score with more notes, symbols or systems, longer names or
// heads in other octaves than MusicXmlLimits allow is then not built, and the
// result is empty.
std::string buildQntXmlScore(const CSpektrumDok& doc, const CNoteExportDlgConf& conf,
                             const std::vector<int>& voices, bool* hasNotes = nullptr,
                             CQntXmlScoreSize* size = nullptr);

// Why text, the converter's output, is no score the MusicXML export writes,
// in German ("Zeile 3 enthält das in XML verbotene Zeichen U+000B"); empty
// for a well-formed partwise score: UTF-8 of the characters XML allows, no
// reference but to them and the predefined entities, one root
// "score-partwise".
std::string musicXmlScoreProblem(const std::string& text);

// Writes path in the record's format. MusicXML counts as written only when
// the file exists afterwards and holds a well-formed partwise MusicXML score.
CScoreExportResult exportScoreFile(const CSpektrumDok& doc, const CNoteExportDlgConf& conf,
                                   const std::vector<int>& voices, const std::string& path);
