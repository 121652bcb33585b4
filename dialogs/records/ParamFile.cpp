/*
 * Reads and writes parameter files made of an identification, a version and a payload that the
 * caller's function handles. The path versions open the file and hand an archive to the archive
 * versions, which know nothing of files. Archive errors in the version or payload, or while
 * saving, are caught here and become a status with a German message, so callers test the result.
 */
#include "dialogs/records/ParamFile.h"

#include "framework/Error.h"
#include "framework/FileHelpers.h"
#include "platform/SafeSave.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>

namespace param_file {
// The identification is both written and compared byte for byte, so changing one makes existing
// files of that kind unreadable. Raising a version lets newer files in, and the payload reader
// must then cope with them.
const CParamFileKind recog{"Recog-Param-File", 1,
                           "Erkennungsparameter-Dateien (*.recog)|*.recog|", "recog"};
const CParamFileKind cogn{"Cogn-Param-File", 2, "Erkennungsparameter-Dateien (*.cogn)|*.cogn|",
                          "cogn"};
const CParamFileKind cognv{"Cogn-Voice-File", 1,
                           "Erkennungsstimmen-Dateien (*.cognv)|*.cognv|", "cognv"};
const CParamFileKind wequ{"Wave-Equalizer-File", 1, "Wave-Equalizer-Dateien (*.wequ)|*.wequ|",
                          "wequ"};
const CParamFileKind wmask{"Wave-Mask-File", 1, "Wave-Masken-Dateien (*.wmask)|*.wmask|",
                           "wmask"};
const CParamFileKind wmorph{"Wave-Morph-File", 1, "Wave-Morph-Dateien (*.wmorph)|*.wmorph|",
                            "wmorph"};
}  // namespace param_file

namespace {

// Leaves fileVersion at 0; the too-new case sets it afterwards.
CParamFileStatus failure(ParamFileResult r, std::string message) {
  CParamFileStatus st;
  st.result = r;
  st.message = std::move(message);
  return st;
}

const char* const badFormatText = "Ungültiges Dateiformat.";

std::string cannotOpenText(const std::string& path) {
  return fmt::format("Fehler: Die Datei '{}' konnte nicht geöffnet werden.", path);
}

}  // namespace

CParamFileStatus readParamFile(CArchive& ar, const CParamFileKind& kind,
                               const std::function<void(CArchive&)>& readPayload) {
  const size_t n = std::strlen(kind.ident);
  std::string ident(n, '\0');
  // A file shorter than the identification fails on the byte count, and one of another kind on the
  // comparison; both give the same message.
  if (ar.Read(ident.data(), n) != n || std::memcmp(ident.data(), kind.ident, n) != 0)
    return failure(ParamFileResult::badFormat, badFormatText);
  int32_t version = 0;
  try {
    ar >> version;
  } catch (const CArchiveException&) {
    return failure(ParamFileResult::badFormat, badFormatText);
  }
  // Checked before the payload, so a newer layout is never interpreted. For cogn, version 3 is
  // refused with fileVersion 3, while 2 and below go on.
  if (version > kind.version) {
    CParamFileStatus st = failure(ParamFileResult::tooNew, fileVersionErrorText(version, kind.version));
    st.fileVersion = version;
    return st;
  }
  try {
    // The version is not passed on, so the payload must carry whatever it needs to tell its own
    // layouts apart. A reader may also throw CArchiveException itself to refuse values, as the
    // equaliser record does.
    readPayload(ar);
  } catch (const CArchiveException&) {
    // The payload ends early or is damaged: the caller's record stays.
    return failure(ParamFileResult::badFormat, badFormatText);
  }
  CParamFileStatus st;
  st.fileVersion = version;
  return st;
}

CParamFileStatus loadParamFile(const std::string& path, const CParamFileKind& kind,
                               const std::function<void(CArchive&)>& readPayload) {
  CDiskFile file;
  if (!file.open(path, CDiskFile::modeRead))
    return failure(ParamFileResult::cannotOpen, cannotOpenText(path));
  CArchive ar(file, CArchive::load);
  return readParamFile(ar, kind, readPayload);
}

void writeParamFile(CArchive& ar, const CParamFileKind& kind,
                    const std::function<void(CArchive&)>& writePayload) {
  ar.Write(kind.ident, std::strlen(kind.ident));
  ar << kind.version;
  writePayload(ar);
}

CParamFileStatus saveParamFile(const std::string& path, const CParamFileKind& kind,
                               const std::function<void(CArchive&)>& writePayload) {
  CSafeSave save(path);
  CDiskFile file;
  if (save.open(file) != CSafeSave::ok) {
    const std::string why = save.openFailureText();
    return failure(ParamFileResult::cannotOpen, cannotOpenText(path) + (why.empty() ? "" : " " + why));
  }
  bool saved = false;
  std::string why;
  try {
    CArchive ar(file, CArchive::store);
    writeParamFile(ar, kind, writePayload);
    // The order matters: the archive's buffer must reach the file and the file must be closed
    // before commit puts it in the target's place. An archive exception here skips the commit.
    ar.Flush();
    file.close();
    saved = save.commit();
    if (!saved) why = save.failureText();
  } catch (const CArchiveException& ex) {
    // Gives the unfinished file up instead of closing it as a complete one; saved is still false,
    // so the failure status follows.
    file.abandon();
    why = save.failureText(&ex);
  }
  if (!saved)
    return failure(ParamFileResult::writeFailed,
                   fmt::format("Fehler: Die Datei '{}' konnte nicht gespeichert werden. {}", path, why));
  CParamFileStatus st;
  st.fileVersion = kind.version;
  st.message = "Speichern erfolgreich.";
  return st;
}
