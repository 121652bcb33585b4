#pragma once
// Project files of older versions, written in the layout each version had,
// from the members of a document. Used by the tests and the fuzz seeds, so
// it needs nothing but the core.
#include "audio/WaveSpectrum.h"
#include "audio/WaveSpectrumSaver.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "platform/Archive.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace old_project {

using Writer = std::function<void(CArchive&)>;

// The plain spectrum archive before version 9: no phase time offset, the
// frequency offsets always, and before version 6 16-bit amplitude and phase
// codes.
inline void writeOldSpectrum(CArchive& ar, const CWaveSpectrum& s, int v) {
  const int32_t n = s.getSampleCount(), m = s.getFrqCount();
  ar << n << m << s.getSampleRate();
  for (double f : s.frequencies()) ar << f;
  for (int k = 0; k < m; ++k) ar << static_cast<int32_t>(s.getFrqFlag(k));
  for (int i = 0; i < n; ++i) {
    ar << m;
    for (int k = 0; k < m; ++k) {
      const CSpecPoint& p = s.getSample(i)[k];
      if (v >= 6) ar << p.amplCode << p.phaseCode;
      else ar << static_cast<uint16_t>(p.amplCode * 257) << static_cast<uint16_t>(p.phaseCode * 257);
      ar << p.frqOffsetCode;
    }
    ar << s.getSample(i).getTime();
  }
  int type = 0;
  double param = 0.0;
  s.getWindow(type, param);
  ar << s.getWaveSampleRate() << static_cast<int32_t>(s.getFFT()) << static_cast<int32_t>(type) << param;
}

// One voice as files of version v hold it.
inline void writeOldVoice(CArchive& ar, CSpektrumVoice voice, int v) {
  ar << voice.name;
  if (v <= 2) ar << int32_t{0} << int32_t{0} << int32_t{0};
  ar << voice.colour << voice.displayMode << voice.waveSoundOn << voice.waveVolume << voice.soundKind;
  if (v >= 75) ar << voice.soundComplete;
  ar << voice.instrument << voice.pitchSource << voice.midiOn;
  if (v >= 64) ar << voice.midiVolume;
  else ar << voice.midiVolume / 80.0;
  ar << voice.midiProgram;
  if (v >= 65) ar << voice.pan;
  if (v >= 55) ar << voice.midiPitchShift;
  ar << voice.midiChannel;
  if (v >= 74) ar << voice.waveAsMidi << voice.modulateVolume << voice.modulatePitch;
  if (v >= 55) voice.notation.serialize(ar);
  voice.profile.serialize(ar, docVoiceRecog());
}

// Sections an older file holds in another form than the document can say;
// empty ones are written from the document or left empty.
struct Extras {
  Writer carpet;         // versions 4 to 10 (default: samples without cells)
  Writer table;          // before 52 (default: the old format, samples without cells)
  Writer freqBoxes;      // from 8 (default: six profiles of four empty lists)
  Writer windowRecords;  // from 2 (default: the document's records)
};

inline void writeEmptyProfiles(CArchive& ar) {
  ar << int32_t{6};
  for (int p = 0; p < 6; ++p) ar << int32_t{4} << int32_t{0} << int32_t{0} << int32_t{0} << int32_t{0};
}

// The whole file of version v (1..79) with d's content, embedded.
inline void writeOldProject(CArchive& ar, int v, CSpektrumDok& d, const Extras& x = {}) {
  const int n = d.getNumSamples();
  ar << static_cast<int32_t>(v) << static_cast<int32_t>(d.m_nNumChan) << d.m_dStdPitch;
  if (v >= 66) ar << int32_t{0};
  if (v >= 9) ar << int32_t{0};
  if (v >= 9) {
    for (int c = 0; c < d.m_nNumChan; ++c) d.m_pSpectrum[c]->serializeContent(ar, v, 0, nullptr);
  } else if (v >= 7) {
    CWaveSpectrum* spectra[2] = {d.m_pSpectrum[0].get(), d.m_nNumChan == 2 ? d.m_pSpectrum[1].get() : nullptr};
    CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr);
  } else {
    for (int c = 0; c < d.m_nNumChan; ++c) writeOldSpectrum(ar, *d.m_pSpectrum[c], v);
  }
  if (v >= 11) {
    d.m_pToneCarpet->serialize(ar, v, nullptr);
  } else if (v >= 4) {
    if (x.carpet) {
      x.carpet(ar);
    } else {
      ar << static_cast<int32_t>(n);
      for (int i = 0; i < n; ++i) ar << int32_t{0};
    }
  }
  if (v >= 52) {
    d.toneTable()->serialize(ar);
  } else if (x.table) {
    x.table(ar);
  } else {
    ar << static_cast<int32_t>(n);
    for (int i = 0; i < n; ++i) ar << int32_t{0};
  }
  if (v >= 8) {
    if (x.freqBoxes) x.freqBoxes(ar);
    else writeEmptyProfiles(ar);
    writeEmptyProfiles(ar);
  }
  if (v >= 60) {
    ar << static_cast<int32_t>(d.m_fixedBarLines.size());
    for (auto& b : d.m_fixedBarLines) b.serialize(ar);
  } else if (v >= 54) {
    ar << static_cast<int32_t>(d.m_fixedBarLines.size());
    for (auto& b : d.m_fixedBarLines) ar << b.sample;
  }
  if (v >= 76) {
    ar << static_cast<int32_t>(d.m_rhythmCurves.size());
    for (auto& curve : d.m_rhythmCurves) {
      ar << static_cast<int32_t>(curve.size());
      for (float f : curve) ar << f;
    }
    d.m_barLineAutoConf.serialize(ar);
  }
  if (v >= 72) {
    ar << static_cast<int32_t>(d.m_chordSymbols.size());
    for (auto& e : d.m_chordSymbols) e.serialize(ar);
  }
  if (v >= 10) ar << static_cast<int32_t>(d.m_nPhaseCorrMode) << static_cast<int32_t>(d.m_nPhaseCorrParam);
  if (v < 62)
    for (int i = 0; i < 17; ++i) ar << int32_t{-1};  // 68 bytes the reader skips
  if (v >= 53 && v <= 60) ar << int32_t{-1} << d.m_toneExtractParam.velocityFactor << d.m_voiceRecogSetting.value;
  if (v >= 61) {
    d.m_toneExtractParam.serialize(ar);
    ar << int32_t{1} << d.m_voiceRecogSetting.value;
  }
  if (v >= 78) d.m_toneCognParam.serialize(ar);
  if (v >= 54) d.m_notationConfig.serialize(ar);
  if (v >= 73) d.m_noteViewConf.serialize(ar);
  if (v >= 68) d.m_staffViewConf.serialize(ar);
  for (int i = 0; i < (v >= 77 ? 14 : 9); ++i) writeOldVoice(ar, d.m_voices[static_cast<size_t>(i)], v);
  for (auto& name : d.m_profileNames) ar << name;
  if (v >= 67) {
    ar << static_cast<int32_t>(v < 79 ? d.m_nAssistScript - 1 : d.m_nAssistScript);
    if (v >= 69) ar << static_cast<int32_t>(d.m_bAssistExpress);
    ar << static_cast<int32_t>(d.m_nAssistStep) << static_cast<int32_t>(d.m_bAssistStepWnd);
  }
  if (v >= 71) ar << d.m_timeStamp.dwLowDateTime << d.m_timeStamp.dwHighDateTime;
  if (v >= 2) {
    if (x.windowRecords) {
      x.windowRecords(ar);
    } else {
      ar << static_cast<int32_t>(d.m_windowRecords.size());
      for (auto& rec : d.m_windowRecords) rec.serialize(ar);
    }
  }
}

inline std::vector<uint8_t> oldProjectBytes(int v, CSpektrumDok& d, const Extras& x = {}) {
  CMemFile f;
  CArchive ar(f, CArchive::store);
  writeOldProject(ar, v, d, x);
  return f.data();
}

}  // namespace old_project
