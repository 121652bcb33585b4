#pragma once
#include "dialogs/records/ExportDlgConf.h"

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

// The QntXML document's bytes (ISO-8859-1). hasNotes tells whether any
// exported voice has a note; false for a project without beats.
std::string buildQntXmlScore(const CSpektrumDok& doc, const CNoteExportDlgConf& conf,
                             const std::vector<int>& voices, bool* hasNotes = nullptr);

// Writes path in the record's format. MusicXML counts as written only when
// the file exists afterwards and holds a partwise MusicXML score.
CScoreExportResult exportScoreFile(const CSpektrumDok& doc, const CNoteExportDlgConf& conf,
                                   const std::vector<int>& voices, const std::string& path);
