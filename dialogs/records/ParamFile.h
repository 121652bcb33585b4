#pragma once
#include "platform/Archive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Parameter files of the tool dialogs: the identification text (code page
// 1252 bytes, no length, no terminator), the int32 file version and the
// payload record's archive. The dialogs' buttons wrap these calls with
// their file dialogs and message boxes.

struct CParamFileKind {
  const char* ident;       // e.g. "Wave-Mask-File"
  int32_t version;         // written; also the highest version read
  const char* filter;      // file-dialog filter, ending with "|"
  const char* defaultExt;  // without the point
};

namespace param_file {
extern const CParamFileKind recog;
extern const CParamFileKind cogn;
extern const CParamFileKind cognv;
extern const CParamFileKind wequ;
extern const CParamFileKind wmask;
extern const CParamFileKind wmorph;
}  // namespace param_file

enum class ParamFileResult {
  ok,
  cannotOpen,  // "Fehler: Die Datei '%s' konnte nicht geöffnet werden."
  badFormat,   // "Ungültiges Dateiformat.": identification, or the payload ends early
  tooNew,      // the file-version message with the file's and the highest version
  writeFailed, // "Fehler: Die Datei '%s' konnte nicht gespeichert werden."
};

struct CParamFileStatus {
  ParamFileResult result = ParamFileResult::ok;
  int32_t fileVersion = 0;  // as read (tooNew, ok)
  std::string message;      // German text to show; "Speichern erfolgreich." after a save
};

// Reads a parameter file of the kind from the archive: identification
// (case-sensitive), version (anything up to the kind's version, zero and
// negative included, reads as current), then readPayload, which must read
// into a temporary that the caller takes over only when the status is ok.
CParamFileStatus readParamFile(CArchive& ar, const CParamFileKind& kind,
                               const std::function<void(CArchive&)>& readPayload);
// As readParamFile, from the file at path (UTF-8).
CParamFileStatus loadParamFile(const std::string& path, const CParamFileKind& kind,
                               const std::function<void(CArchive&)>& readPayload);

// Loads the record's payload into a copy and takes it over only on success.
template <typename Record>
CParamFileStatus loadParamRecord(const std::string& path, const CParamFileKind& kind,
                                 Record& record) {
  Record t = record;
  CParamFileStatus st = loadParamFile(path, kind, [&](CArchive& ar) { t.serialize(ar); });
  if (st.result == ParamFileResult::ok) record = std::move(t);
  return st;
}

// Writes identification, version and payload.
void writeParamFile(CArchive& ar, const CParamFileKind& kind,
                    const std::function<void(CArchive&)>& writePayload);
// Writes a temporary file in the target's folder and renames it over the
// target only when everything was written, so a failed save leaves the old
// file as it was.
CParamFileStatus saveParamFile(const std::string& path, const CParamFileKind& kind,
                               const std::function<void(CArchive&)>& writePayload);
template <typename Record>
CParamFileStatus saveParamRecord(const std::string& path, const CParamFileKind& kind,
                                 const Record& record) {
  Record t = record;
  return saveParamFile(path, kind, [&](CArchive& ar) { t.serialize(ar); });
}
