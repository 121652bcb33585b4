/*
 * Stores the sound settings in a fixed order. Loading fills a temporary object first, so an
 * exception while reading leaves the current settings untouched, and replaces or clamps values out
 * of range instead of refusing them.
 */
#include "audio/ClavSoundSettings.h"

#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

void CClavSoundSettings::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << stdPitchFrq << soundKind << waveInstrName << waveVolume << midiInstrument << midiVolume;
    return;
  }
  CClavSoundSettings r;
  ar >> r.stdPitchFrq >> r.soundKind >> r.waveInstrName >> r.waveVolume >> r.midiInstrument >> r.midiVolume;
  const CClavSoundSettings d;
  // Written as a negation so that NaN, which fails both comparisons, also gets the default.
  if (!(r.stdPitchFrq >= 1.0 && r.stdPitchFrq <= 10000.0)) r.stdPitchFrq = d.stdPitchFrq;
  if (r.soundKind != 0 && r.soundKind != 1) r.soundKind = d.soundKind;
  r.waveVolume = std::isnan(r.waveVolume) ? d.waveVolume : std::clamp(r.waveVolume, 0.0, 1.0);
  r.midiInstrument = std::clamp(r.midiInstrument, 0, 127);
  r.midiVolume = std::clamp(r.midiVolume, 0, 127);
  *this = std::move(r);
}
