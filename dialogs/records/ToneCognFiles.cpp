/*
 * Loads and saves tone-cognition parameters and single voices as parameter files, and words two
 * messages about loaded voices. Each load works on a copy of the caller's object. A voice is taken
 * over once the file was read, while parameters must also pass the check of their voice lists.
 */
#include "dialogs/records/ToneCognFiles.h"

#include <fmt/format.h>

namespace {

const char* const kBadFormat = "Ungültiges Dateiformat.";

// Last step of both parameter loads. A read error passes through unchanged; a file that was read
// but holds inconsistent lists becomes badFormat. Only the remaining path assigns param.
CParamFileStatus checked(CParamFileStatus st, CToneCognParam& param, const CToneCognParam& loaded) {
  if (st.result != ParamFileResult::ok) return st;
  if (!cognVoiceListsValid(loaded)) {
    st.result = ParamFileResult::badFormat;
    st.message = kBadFormat;
    return st;
  }
  param = loaded;
  return st;
}

}  // namespace

bool cognVoiceListsValid(const CToneCognParam& p) {
  const size_t n = p.vVoices.size();
  // The three lists run in parallel, one entry per voice, so unequal lengths would break the
  // indexing below.
  if (n < 3 || p.vbActive.size() != n || p.vnScoreVoice.size() != n) return false;
  int lastType = -1;
  for (size_t i = 0; i < n; ++i) {
    const CToneCognVoice& v = p.vVoices[i];
    if (v.nType < 0 || v.nType > 2) return false;
    if (p.vnScoreVoice[i] < 0 || p.vnScoreVoice[i] > 13) return false;
    if (i < 3) {
      // The three leading voices have the types 0, 1 and 2 in that order and carry bFirst.
      if (v.nType != static_cast<int>(i) || !v.bFirst) return false;
    } else {
      // The extra voices follow the leading ones sorted by type.
      if (v.bFirst || v.nType < lastType) return false;
      lastType = v.nType;
    }
  }
  return true;
}

CParamFileStatus readCognParamFile(CArchive& ar, CToneCognParam& param) {
  // The copy starts from the caller's values, and t.serialize may leave it half filled on an
  // error; checked then ignores it.
  CToneCognParam t = param;
  CParamFileStatus st = readParamFile(ar, param_file::cogn, [&](CArchive& a) { t.serialize(a); });
  return checked(std::move(st), param, t);
}

CParamFileStatus loadCognParamFile(const std::string& path, CToneCognParam& param) {
  CToneCognParam t = param;
  CParamFileStatus st = loadParamFile(path, param_file::cogn, [&](CArchive& a) { t.serialize(a); });
  return checked(std::move(st), param, t);
}

CParamFileStatus saveCognParamFile(const std::string& path, const CToneCognParam& param) {
  return saveParamRecord(path, param_file::cogn, param);
}

CParamFileStatus readCognVoiceFile(CArchive& ar, CToneCognVoice& voice) {
  CToneCognVoice t = voice;
  CParamFileStatus st = readParamFile(ar, param_file::cognv, [&](CArchive& a) { t.serialize(a); });
  // A single voice has no parallel lists, so the status alone decides here.
  if (st.result == ParamFileResult::ok) voice = t;
  return st;
}

CParamFileStatus loadCognVoiceFile(const std::string& path, CToneCognVoice& voice) {
  return loadParamRecord(path, param_file::cognv, voice);
}

CParamFileStatus saveCognVoiceFile(const std::string& path, const CToneCognVoice& voice) {
  return saveParamRecord(path, param_file::cognv, voice);
}

// The file's type appears twice, first as what the file holds and again as the tab to select,
// hence the two locals.
std::string cognVoiceTypeMismatchText(int fileType, int pageType) {
  const std::string fl = CToneCognVoice::getTypeString(fileType, false);
  const std::string fs = CToneCognVoice::getTypeString(fileType, true);
  return fmt::format(
      "Die gewählte Datei enthält eine Erkennungsstimme vom Typ '{} ({})', die aktuelle Registerkarte ist aber vom "
      "Typ '{} ({})'.\n\nWählen Sie bitte zunächst eine Registerkarte des Typs '{} ({})' aus, um diese Datei laden "
      "zu können.",
      fl, fs, CToneCognVoice::getTypeString(pageType, false), CToneCognVoice::getTypeString(pageType, true), fl, fs);
}

// Words a notice, not an error: the voice is loaded, but the time signatures differ. The project's
// signature comes first in the text, then the file's.
std::string cognVoiceTimeSignatureText(const CTimeSignature& project, const CTimeSignature& file) {
  return fmt::format(
      "Erkennungsstimme erfolgreich geladen. Es konnten allerdings nicht alle Einstellungen exakt übernommen "
      "werden, da das aktuelle Projekt einen anderen Takt verwendet ({}/{}), als in der Erkennungsstimmen-Datei "
      "gespeichert ({}/{}).",
      project.numerator, project.denominator, file.numerator, file.denominator);
}
