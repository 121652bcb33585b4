/*
 * Stores and reloads the settings of the export dialogs and of some smaller ones. The records with
 * several fields write a version number and then a fixed field order; loading fills a local
 * record, limits its values and assigns it at the end. The note export record holds a chord symbol
 * record and serializes it in place. The anchor voice of the chord symbols is checked separately,
 * by validateId, against a list of ids the caller supplies.
 */
#include "dialogs/records/ExportDlgConf.h"

#include "analysis/ToneCognParam.h"
#include "dialogs/records/SharedDlgConf.h"
#include "platform/Archive.h"
#include "records/RecordFields.h"

#include <algorithm>

using namespace record_fields;

namespace {

// 0 keeps "from the bar lines"; anything else is a tempo of 10..720.
int32_t optionalTempo(int32_t v) { return v == 0 ? 0 : clampInt(v, 10, 720); }

}  // namespace

void CMidiExportDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << m_nFileFormat << m_nResolutionIndex << m_nTuning << m_nVoices
       << m_nBarInfo << m_nTempo << m_dStretch << m_nTempoMode << m_nUniformTempo
       << m_dDynStretch << m_nQuantize;
    return;
  }
  CMidiExportDlgConf t;
  int32_t version;
  ar >> version >> t.m_nFileFormat >> t.m_nResolutionIndex;
  // Version 1 has one more integer after the resolution index. It is read and discarded so that
  // the tuning comes from the right position.
  if (version == 1) {
    int32_t dropped;
    ar >> dropped;
  }
  ar >> t.m_nTuning >> t.m_nVoices >> t.m_nBarInfo >> t.m_nTempo >> t.m_dStretch >>
      t.m_nTempoMode >> t.m_nUniformTempo >> t.m_dDynStretch >> t.m_nQuantize;
  t.m_nFileFormat = choice(t.m_nFileFormat, 0, 1, 1);
  // The upper bound follows the size of the resolution table, so the index stays valid when
  // entries are added or removed.
  t.m_nResolutionIndex =
      choice(t.m_nResolutionIndex, 0, static_cast<int32_t>(t.m_vResolutions.size()) - 1, 2);
  t.m_nTuning = choice(t.m_nTuning, 0, 1, 0);
  t.m_nVoices = choice(t.m_nVoices, 0, 2, 0);
  t.m_nBarInfo = choice(t.m_nBarInfo, 0, 1, 1);
  // Zero has no special meaning here: a stored 0 becomes 10, while in m_nUniformTempo below it
  // stays 0.
  t.m_nTempo = clampInt(t.m_nTempo, 10, 720);
  t.m_dStretch = clampDouble(t.m_dStretch, 0.01, 100.0, 1.0);
  t.m_nTempoMode = choice(t.m_nTempoMode, 0, 1, 1);
  t.m_nUniformTempo = optionalTempo(t.m_nUniformTempo);
  t.m_dDynStretch = clampDouble(t.m_dDynStretch, 0.01, 100.0, 1.0);
  t.m_nQuantize = choice(t.m_nQuantize, 0, 1, 0);
  *this = t;
}

void CChordSymbolExportDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << m_nAnchorVoiceId << m_nFontSize << m_nSuffixSize << m_dVertPos
       << m_nExtraDist << m_bSansSerif << m_bSkipRepeated << m_bTransposable;
    return;
  }
  CChordSymbolExportDlgConf t;
  int32_t version;
  ar >> version >> t.m_nAnchorVoiceId >> t.m_nFontSize >> t.m_nSuffixSize >> t.m_dVertPos >>
      t.m_nExtraDist >> t.m_bSansSerif >> t.m_bSkipRepeated;
  // Version 2 appended this flag at the end, so an older record simply stops before it and the
  // default stays.
  if (version >= 2) ar >> t.m_bTransposable;
  t.m_nFontSize = clampInt(t.m_nFontSize, 6, 30);
  t.m_nSuffixSize = clampInt(t.m_nSuffixSize, 30, 100);
  // Any finite position is kept; only NaN or infinity gives way to 4.5.
  t.m_dVertPos = finiteOr(t.m_dVertPos, 4.5);
  t.m_nExtraDist = clampInt(t.m_nExtraDist, 0, 100);
  t.m_bSansSerif = flag(t.m_bSansSerif);
  t.m_bSkipRepeated = flag(t.m_bSkipRepeated);
  t.m_bTransposable = flag(t.m_bTransposable);
  *this = t;
}

// The id is the second entry of a default parameter set, which is built only on the first call;
// at() throws if that entry does not exist.
int32_t CChordSymbolExportDlgConf::defaultAnchorVoiceId() {
  static const int32_t id = CToneCognParam().vnScoreVoice.at(1);
  return id;
}

// An empty list leaves the id as it is, since there is nothing to choose from. With ids {3, 5} and
// an anchor of 9, a default of 5 gives 5, while a default not in the list gives 3, the first id.
void CChordSymbolExportDlgConf::validateId(const std::vector<int32_t>& ids) {
  auto contains = [&](int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  if (ids.empty() || contains(m_nAnchorVoiceId)) return;
  const int32_t def = defaultAnchorVoiceId();
  m_nAnchorVoiceId = contains(def) ? def : ids.front();
}

void CNoteExportDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << m_nFormat << m_nVoices << m_bChordSymbols;
    // The nested record writes its own version number in the middle of this stream, so its layout
    // can change without a new version of the outer record.
    m_chordSymbols.serialize(ar);
    ar << m_nSystemBreak << m_nBarsPerSystem << m_bMarginAdjust << m_nTempoMode << m_nTempo;
    return;
  }
  CNoteExportDlgConf t;
  int32_t version;
  ar >> version >> t.m_nFormat >> t.m_nVoices;
  // Version 1 has neither the flag nor the nested record; reading them would consume the system
  // break and what follows.
  if (version >= 2) {
    ar >> t.m_bChordSymbols;
    t.m_chordSymbols.serialize(ar);
  }
  ar >> t.m_nSystemBreak >> t.m_nBarsPerSystem >> t.m_bMarginAdjust >> t.m_nTempoMode >>
      t.m_nTempo;
  t.m_nFormat = choice(t.m_nFormat, 0, 1, 0);
  t.m_nVoices = choice(t.m_nVoices, 0, 2, 0);
  t.m_bChordSymbols = flag(t.m_bChordSymbols);
  t.m_nSystemBreak = choice(t.m_nSystemBreak, 0, 1, 0);
  t.m_nBarsPerSystem = clampInt(t.m_nBarsPerSystem, 1, 100);
  t.m_bMarginAdjust = flag(t.m_bMarginAdjust);
  t.m_nTempoMode = choice(t.m_nTempoMode, 0, 1, 0);
  t.m_nTempo = optionalTempo(t.m_nTempo);
  *this = t;
}

void CVolumeDlgConf::serialize(CArchive& ar) {
  serializeOneDouble(ar, m_dFactor);
  // Loading goes straight into the member, so the range is applied afterwards; storing writes the
  // value as it stands.
  if (ar.IsLoading()) m_dFactor = clampDouble(m_dFactor, 0.0, 1e6, 1.0);
}

void CTimeStretchDlgConf::serialize(CArchive& ar) {
  serializeOneDouble(ar, m_dFactor);
  // The lower bound lies above 0, so a stored factor of 0 does not survive loading.
  if (ar.IsLoading()) m_dFactor = clampDouble(m_dFactor, 0.001, 1000.0, 1.0);
}

void CPitchShiftDlgConf::serialize(CArchive& ar) {
  serializeOneDouble(ar, m_dSemitones);
  if (ar.IsLoading()) m_dSemitones = finiteOr(m_dSemitones, 0.0);
}

void CMarkerSetAllDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_nFirstTone << m_dFirstTime << m_nCount << m_dSpacing;
    return;
  }
  CMarkerSetAllDlgConf t;
  int32_t version;
  ar >> version >> t.m_nFirstTone >> t.m_dFirstTime >> t.m_nCount >> t.m_dSpacing;
  t.m_nFirstTone = clampInt(t.m_nFirstTone, 21, 108);
  t.m_dFirstTime = clampDouble(t.m_dFirstTime, 0.0, 1e9, 0.5);
  // The tones 21..108 number 108 - 21 + 1 = 88, which is the largest count.
  t.m_nCount = clampInt(t.m_nCount, 1, 88);
  t.m_dSpacing = clampDouble(t.m_dSpacing, 0.001, 1e9, 1.0);
  *this = t;
}

void CInstrToneDefDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_strInstrument;
    return;
  }
  int32_t version;
  // Reading into a local string keeps the old instrument if the archive throws; the version is
  // read only to get past it.
  std::string s;
  ar >> version >> s;
  m_strInstrument = std::move(s);
}
