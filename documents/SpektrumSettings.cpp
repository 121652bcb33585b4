/*
 * Saves and loads the remembered values of the tool dialogs as a count followed by records in a
 * fixed order. The loaders here fill a local object and assign it to *this at the end, so a read
 * that throws leaves the old values in place. In the two records serialized here, values out of
 * range fall back to their defaults.
 */
#include "documents/SpektrumSettings.h"

#include "platform/Archive.h"

CSpecCreateSettings::CSpecCreateSettings() {
  setWaveEditPreset();
  m_dCutOffHz = 10000.0;
}

void CSpecCreateSettings::setWaveEditPreset() {
  m_nChannelFormat = 1;
  m_nSampleQuality = 0;
}

void CSpecCreateSettings::setRecognitionPreset() {
  m_nChannelFormat = 0;
  m_nSampleQuality = 0;
}

void CSpecCreateSettings::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_nChannelFormat << m_nSampleQuality << m_dCutOffHz;
    return;
  }
  CSpecCreateSettings r;
  int32_t version = 0;
  ar >> version >> r.m_nChannelFormat >> r.m_nSampleQuality >> r.m_dCutOffHz;
  const CSpecCreateSettings d;
  if (r.m_nChannelFormat < 0 || r.m_nChannelFormat > 2) r.m_nChannelFormat = d.m_nChannelFormat;
  if (r.m_nSampleQuality < 0 || r.m_nSampleQuality > 2) r.m_nSampleQuality = d.m_nSampleQuality;
  // The negated form also catches NaN, which fails both comparisons and so takes the default.
  if (!(r.m_dCutOffHz >= 10.0 && r.m_dCutOffHz <= 100000.0)) r.m_dCutOffHz = d.m_dCutOffHz;
  *this = r;
}

void CChannelSepFinalDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << m_nPlay;
    m_range.serialize(ar);
    return;
  }
  CChannelSepFinalDlgConf r;
  int32_t version = 0;
  ar >> version >> r.m_nPlay;
  r.m_range.serialize(ar);
  const CChannelSepFinalDlgConf d;
  if (r.m_nPlay < 0 || r.m_nPlay > 2) r.m_nPlay = d.m_nPlay;
  // The factors come from these values; keep them in the sliders' ranges.
  const double s = r.m_range.m_dSuppressDb, v = r.m_range.m_dVolumeDb;
  // 5 dB is refused for the suppression but kept for the volume; NaN fails the comparisons and
  // takes the default in both.
  r.m_range.m_dSuppressDb = s >= -30.0 && s <= 0.0 ? s : d.m_range.m_dSuppressDb;
  r.m_range.m_dVolumeDb = v >= -30.0 && v <= 30.0 ? v : d.m_range.m_dVolumeDb;
  *this = r;
}

namespace {

// Every record of the settings, in archive order.
template <typename Settings, typename Fn>
void forEachRecord(Settings& s, Fn fn) {
  // This order is the archive format. A new record belongs at the end, with kRecordCount raised;
  // inserted earlier, it would make older archives load into the wrong records.
  fn(s.m_volume);
  fn(s.m_timeStretch);
  fn(s.m_pitchShift);
  fn(s.m_toStereo);
  fn(s.m_toMono);
  fn(s.m_filterThreshold);
  fn(s.m_filterForeBackground);
  fn(s.m_filterPitchSmooth);
  fn(s.m_filterHarmNoise);
  fn(s.m_filterHarmNoisePeak);
  fn(s.m_filterMask);
  fn(s.m_voiceMark);
  fn(s.m_midiNoteVolume);
  fn(s.m_midiNotePitch);
  fn(s.m_toneWaveDuplicate);
  fn(s.m_toneWaveAmplScale);
  fn(s.m_toneWavePitchShift);
  fn(s.m_markerSetAll);
  fn(s.m_instrToneDef);
  fn(s.m_boxDuplicate);
  fn(s.m_boxesDuplicate);
  fn(s.m_filterResolution);
  fn(s.m_toneWaveAmplSmooth);
  fn(s.m_toneWavePitchSmooth);
  fn(s.m_toneWaveAmplFluct);
  fn(s.m_toneWavePitchFluct);
  fn(s.m_toneWaveAmplVibrato);
  fn(s.m_toneWavePitchVibrato);
  fn(s.m_toneWavePitchTrill);
  fn(s.m_toneWaveAmplFromSpec);
  fn(s.m_toneWavePitchFromSpec);
  fn(s.m_filterMorph);
  fn(s.m_barLineTap);
  fn(s.m_toneWaveTune);
  fn(s.m_midiExport);
  fn(s.m_filterEqualizer);
  fn(s.m_noteExport);
  fn(s.m_specCreate);
  fn(s.m_barLineInsert);
  fn(s.m_channelSepFinal);
  fn(s.m_toneCognDlg);
}

}  // namespace

void CSpektrumSettings::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kRecordCount;
    forEachRecord(*this, [&](auto& r) { r.serialize(ar); });
    return;
  }
  int32_t count = 0;
  ar >> count;
  CSpektrumSettings r;
  int index = 0;
  forEachRecord(r, [&](auto& rec) {
    // A count of 38 reads indices 0 to 37 and leaves 38 to 40 at their defaults. A count above 41
    // still reads 41 records, and zero or less reads none.
    if (index++ < count) rec.serialize(ar);
  });
  *this = r;
}
