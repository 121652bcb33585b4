/*
 * Stores and reloads the settings records, with one serialize per record for both directions. The
 * larger records write a version number first and then their fields in a fixed order. Loading
 * reads that same order into a local record, where fields an older version lacks keep their
 * defaults, then limits the values and assigns the whole record last.
 */
#include "dialogs/records/BarLineDlgConf.h"

#include "dialogs/records/SharedDlgConf.h"
#include "platform/Archive.h"
#include "records/PaneMetrics.h"
#include "records/RecordFields.h"

using namespace record_fields;

void CBarLineTapDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{4} << m_bCalibrated << m_nLatency << m_nClickVolume << m_nClickTempo
       << m_nTapsPerBar << m_dTempoFactor << m_nBeatLineMode;
    return;
  }
  CBarLineTapDlgConf t;
  int32_t version;
  ar >> version;
  // The newest field stands first in the stream, so a version 3 record starts with the latency
  // here; reading a flag from it would shift all fields after it.
  if (version >= 4) ar >> t.m_bCalibrated;
  ar >> t.m_nLatency >> t.m_nClickVolume >> t.m_nClickTempo;
  if (version >= 2) ar >> t.m_nTapsPerBar;
  ar >> t.m_dTempoFactor;
  if (version >= 3) ar >> t.m_nBeatLineMode;
  t.m_bCalibrated = flag(t.m_bCalibrated);
  t.m_nLatency = clampInt(t.m_nLatency, -3000, 3000);
  t.m_nClickVolume = clampInt(t.m_nClickVolume, 0, 100);
  t.m_nClickTempo = clampInt(t.m_nClickTempo, 10, 1000);
  t.m_nTapsPerBar = clampInt(t.m_nTapsPerBar, 0, 12);
  // The tempo slider's range; the factor's logarithm places the slider.
  using R = CSpektrumRegelungBase;
  t.m_dTempoFactor = clampDouble(t.m_dTempoFactor, R::PosToTimeStretch(-R::tempoRange),
                                 R::PosToTimeStretch(R::tempoRange), 1.0);
  t.m_nBeatLineMode = choice(t.m_nBeatLineMode, 0, 1, 0);
  *this = t;
}

void CBarLineInsertDlgConf::serialize(CArchive& ar) {
  serializeOneInt(ar, m_nMode);
  if (ar.IsLoading()) m_nMode = choice(m_nMode, 0, 1, 0);
}

void CVoiceMarkDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << static_cast<int32_t>(m_vVoices.size());
    for (int32_t f : m_vVoices) ar << f;
    ar << m_bPitchFilter << m_nLowestPitch << m_nHighestPitch;
    return;
  }
  CVoiceMarkDlgConf t;
  int32_t version, count;
  ar >> version >> count;
  count = checkedCount(ar, count, 4);
  for (int32_t i = 0; i < count; ++i) {
    int32_t f;
    ar >> f;
    // Surplus flags are still read, because the pitch fields follow them: of 16 stored flags the
    // last two are dropped, and with 10 stored the last four stay 0.
    if (i < voiceCount) t.m_vVoices[static_cast<size_t>(i)] = flag(f);
  }
  if (version >= 2) ar >> t.m_bPitchFilter >> t.m_nLowestPitch >> t.m_nHighestPitch;
  t.m_bPitchFilter = flag(t.m_bPitchFilter);
  t.m_nLowestPitch = clampInt(t.m_nLowestPitch, 21, 108);
  // The lowest pitch must be limited first, as it is the lower bound here: a stored pair 60 and 50
  // loads as 60 and 60.
  t.m_nHighestPitch = clampInt(t.m_nHighestPitch, t.m_nLowestPitch, 108);
  *this = std::move(t);
}

void CMidiNoteVolumeDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_nMode << m_dFactor << m_nOffset;
    return;
  }
  CMidiNoteVolumeDlgConf t;
  int32_t version;
  ar >> version >> t.m_nMode >> t.m_dFactor >> t.m_nOffset;
  t.m_nMode = choice(t.m_nMode, 0, 1, 0);
  t.m_dFactor = clampDouble(t.m_dFactor, 0.0, 1000.0, 1.0);
  *this = t;
}

void CMidiNotePitchDlgConf::serialize(CArchive& ar) { serializeOneInt(ar, m_nShift); }
