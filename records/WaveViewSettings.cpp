/*
 * Stores and loads the last values of the wave window's dialogs. Each record hands serializeRecord
 * two functions, one that passes its fields to the archive and one that corrects them after
 * loading. CWaveViewSettings writes a member count and then runs through its records by index.
 * Loading works on copies at both levels, so an exception leaves the record and the whole settings
 * object as they were.
 */
#include "records/WaveViewSettings.h"

#include "platform/Archive.h"
#include "records/RecordFields.h"

using namespace record_fields;

namespace {

// Every member starts with a version that is written as 1 and not checked.
void version(CArchive& ar) {
  // Loading overwrites v with the stored number and drops it; the read is still needed to reach
  // the first field.
  int32_t v = 1;
  ar.io(v);
}

// Reads into a default record and takes it over only when it was read whole.
template <typename T, typename Io, typename Fix>
void serializeRecord(CArchive& ar, T& self, Io io, Fix fix) {
  if (ar.IsStoring()) {
    version(ar);
    io(ar, self);
    return;
  }
  // Every field is read, so the copy only carries the fixed settings.
  T t = self;
  version(ar);
  io(ar, t);
  // Corrected before the assignment, so self never holds a value out of range.
  fix(t);
  self = t;
}

}  // namespace

void CWaveExportDlgConf::serialize(CArchive& ar) {
  serializeRecord(ar, *this, [](CArchive& a, CWaveExportDlgConf& r) { a.io(r.m_nSampleWidth); },
                  [](CWaveExportDlgConf& r) { r.m_nSampleWidth = choice(r.m_nSampleWidth, 0, 1, 1); });
}

void CWaveVolumeDlgConf::serialize(CArchive& ar) {
  serializeRecord(
      ar, *this,
      [](CArchive& a, CWaveVolumeDlgConf& r) {
        a.io(r.m_dFactor);
        a.io(r.m_nOverflow);
      },
      [](CWaveVolumeDlgConf& r) {
        r.m_dFactor = clampDouble(r.m_dFactor, 0.0, 1e6, 1.0);
        // The default here is scaling, whereas paste and channel mix fall back to clipping.
        r.m_nOverflow = choice(r.m_nOverflow, 0, 1, overflowScale);
      });
}

void CWaveDCOffsetDlgConf::serialize(CArchive& ar) {
  serializeRecord(ar, *this, [](CArchive& a, CWaveDCOffsetDlgConf& r) { a.io(r.m_dValue); },
                  [](CWaveDCOffsetDlgConf& r) { r.m_dValue = clampDouble(r.m_dValue, -1.0, 1.0, 0.0); });
}

void CWaveAddSignalDlgConf::serialize(CArchive& ar) {
  serializeRecord(
      ar, *this,
      [](CArchive& a, CWaveAddSignalDlgConf& r) {
        // The fields have no names in the archive, so this order is the format and must stay as it
        // is.
        a.io(r.m_nShape);
        a.io(r.m_nPeriodInput);
        a.io(r.m_dFrequency);
        a.io(r.m_dPitch);
        a.io(r.m_dAmplitude);
        a.io(r.m_dPhase);
        a.io(r.m_nHarmonics);
        a.io(r.m_bDecreasing);
        a.io(r.m_dAMAmplitude);
        a.io(r.m_dAMFrequency);
        a.io(r.m_dAMPhase);
        a.io(r.m_dFMAmplitude);
        a.io(r.m_dFMFrequency);
        a.io(r.m_dFMPhase);
      },
      [](CWaveAddSignalDlgConf& r) {
        r.m_nShape = choice(r.m_nShape, 0, 2, 0);
        r.m_nPeriodInput = choice(r.m_nPeriodInput, 0, 1, 0);
        // The lower limit keeps the frequency above zero, so a period derived from it stays
        // finite.
        r.m_dFrequency = clampDouble(r.m_dFrequency, 0.001, 1e9, 440.0);
        // Pitch and the phases have no range, so only infinities and NaN are replaced.
        r.m_dPitch = finiteOr(r.m_dPitch, 0.0);
        r.m_dAmplitude = clampDouble(r.m_dAmplitude, 1e-6, 1.0, 0.1);
        r.m_dPhase = finiteOr(r.m_dPhase, 0.0);
        r.m_nHarmonics = clampInt(r.m_nHarmonics, 1, 100);
        r.m_bDecreasing = flag(r.m_bDecreasing);
        r.m_dAMAmplitude = clampDouble(r.m_dAMAmplitude, 0.0, 1.0, 0.0);
        r.m_dAMFrequency = clampDouble(r.m_dAMFrequency, 0.001, 1e9, 1.0);
        r.m_dAMPhase = finiteOr(r.m_dAMPhase, 0.0);
        r.m_dFMAmplitude = clampDouble(r.m_dFMAmplitude, 0.0, 1e9, 0.0);
        r.m_dFMFrequency = clampDouble(r.m_dFMFrequency, 0.001, 1e9, 1.0);
        r.m_dFMPhase = finiteOr(r.m_dFMPhase, 0.0);
      });
}

void CWaveNoiseDlgConf::serialize(CArchive& ar) {
  serializeRecord(ar, *this, [](CArchive& a, CWaveNoiseDlgConf& r) { a.io(r.m_dAmplitude); },
                  [](CWaveNoiseDlgConf& r) {
                    r.m_dAmplitude = clampDouble(r.m_dAmplitude, 1e-6, 1.0, 0.1);
                  });
}

void CWaveChannelFormatDlgConf::serialize(CArchive& ar) {
  serializeRecord(ar, *this, [](CArchive& a, CWaveChannelFormatDlgConf& r) { a.io(r.m_nMode); },
                  [](CWaveChannelFormatDlgConf& r) {
                    // The mode count is not read but comes with the copy of self. With 3 modes 0
                    // to 2 are valid, so a stored 3 becomes 0; with 4 modes it stays 3.
                    r.m_nMode = choice(r.m_nMode, 0, r.m_nModeCount - 1, 0);
                  });
}

void CWavePasteDlgConf::serialize(CArchive& ar) {
  serializeRecord(
      ar, *this,
      [](CArchive& a, CWavePasteDlgConf& r) {
        a.io(r.m_nMode);
        a.io(r.m_dOldFactor);
        a.io(r.m_dPasteFactor);
        a.io(r.m_nOverflow);
      },
      [](CWavePasteDlgConf& r) {
        r.m_nMode = choice(r.m_nMode, 0, 3, 0);
        r.m_dOldFactor = clampDouble(r.m_dOldFactor, 0.0, 1e6, 0.0);
        r.m_dPasteFactor = clampDouble(r.m_dPasteFactor, 0.0, 1e6, 1.0);
        r.m_nOverflow = choice(r.m_nOverflow, 0, 1, overflowClip);
      });
}

void CWaveChannelMixDlgConf::serialize(CArchive& ar) {
  serializeRecord(
      ar, *this,
      [](CArchive& a, CWaveChannelMixDlgConf& r) {
        a.io(r.m_dA);
        a.io(r.m_dB);
        a.io(r.m_dC);
        a.io(r.m_dD);
        a.io(r.m_nOverflow);
      },
      [](CWaveChannelMixDlgConf& r) {
        // The defaults 1, 0, 0, 1 leave both channels unchanged.
        r.m_dA = finiteOr(r.m_dA, 1.0);
        r.m_dB = finiteOr(r.m_dB, 0.0);
        r.m_dC = finiteOr(r.m_dC, 0.0);
        r.m_dD = finiteOr(r.m_dD, 1.0);
        r.m_nOverflow = choice(r.m_nOverflow, 0, 1, overflowClip);
      });
}

void CWaveViewSettings::serializeMember(CArchive& ar, int index) {
  // The index is the member's place in the archive, so a new member belongs at the end, together
  // with a higher memberCount.
  switch (index) {
    case 0: m_export.serialize(ar); break;
    case 1: m_volume.serialize(ar); break;
    case 2: m_dcOffset.serialize(ar); break;
    case 3: m_addSignal.serialize(ar); break;
    case 4: m_noise.serialize(ar); break;
    case 5: m_monoToStereo.serialize(ar); break;
    case 6: m_stereoToMono.serialize(ar); break;
    case 7: m_paste.serialize(ar); break;
    case 8: m_channelMix.serialize(ar); break;
    default: break;
  }
}

void CWaveViewSettings::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << memberCount;
    for (int i = 0; i < memberCount; ++i) serializeMember(ar, i);
    return;
  }
  int32_t count = 0;
  ar >> count;
  // Starts from defaults, so members the archive lacks do not keep their current values.
  CWaveViewSettings t;
  // A count of 5 reads the members 0 to 4, a count of 12 stops after nine, and zero or less reads
  // none.
  for (int i = 0; i < count && i < memberCount; ++i) t.serializeMember(ar, i);
  *this = t;
}
