/*
 * Loads and stores one voice of a project and answers whether a voice is drawn or heard. The
 * record has no version number, so the caller's project version decides which fields are read and
 * how the volume is converted. Loading works on a temporary voice that replaces the object only at
 * the end. The three queries share one lookup that pairs voices and window flags by index.
 */
#include "documents/SpektrumVoice.h"

#include "framework/NumericHelpers.h"
#include "platform/Archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

int32_t voiceChoice(CArchive& ar, int32_t v, int32_t lo, int32_t hi, int32_t dflt) { return ar.inRangeOr(v, lo, hi, dflt); }

// Older files keep the MIDI volume as a factor of the base volume 80.
int32_t volumeFromFactor(double factor) {
  // Factor 0.5 gives 40, and 1.6 gives 128, which is cut to 127. NaN passes through std::clamp
  // unchanged, so it is caught before rounding; clamping first also keeps huge factors away from
  // the integer conversion.
  const double v = factor * 80.0;
  if (std::isnan(v)) return 80;
  return roundToInt(std::clamp(v, 0.0, 127.0));
}

// Returns null unless both lists have the index and the slot is named. The pointer refers into
// voices and holds only while that vector is unchanged.
const CSpektrumVoice* usable(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags,
                             int i) {
  if (i < 0 || static_cast<size_t>(i) >= voices.size() || static_cast<size_t>(i) >= flags.size()) return nullptr;
  return voices[i].name.empty() ? nullptr : &voices[i];
}

}  // namespace

void CSpektrumVoice::serialize(CArchive& ar, int projectVersion, const CVoiceRecog& vr) {
  if (ar.IsStoring()) {
    // Writes the layout that loading expects from project version 75 on, so the project must be
    // stored with at least that version.
    ar << name << colour << displayMode << waveSoundOn << waveVolume << soundKind << soundComplete << instrument
       << pitchSource << midiOn << midiVolume << midiProgram << pan << midiPitchShift << midiChannel << waveAsMidi
       << modulateVolume << modulatePitch;
    notation.serialize(ar);
    profile.serialize(ar, vr);
    return;
  }
  const int v = projectVersion;
  CSpektrumVoice r;
  ar >> r.name;
  if (v <= 2) {
    // These three integers are read only to reach the colour that follows.
    int32_t dropped[3];
    for (int32_t& d : dropped) ar >> d;
  }
  ar >> r.colour >> r.displayMode >> r.waveSoundOn >> r.waveVolume >> r.soundKind;
  if (v >= 75) ar >> r.soundComplete;
  ar >> r.instrument >> r.pitchSource >> r.midiOn;
  if (v >= 64) {
    ar >> r.midiVolume;
  } else {
    double factor = 1.0;
    ar >> factor;
    r.midiVolume = volumeFromFactor(factor);
  }
  ar >> r.midiProgram;
  if (v >= 65) ar >> r.pan;
  if (v >= 55) ar >> r.midiPitchShift;
  ar >> r.midiChannel;
  if (v >= 74) ar >> r.waveAsMidi >> r.modulateVolume >> r.modulatePitch;
  if (v >= 55) r.notation.serialize(ar);
  r.profile.serialize(ar, vr);

  const CSpektrumVoice d;
  r.displayMode = voiceChoice(ar, r.displayMode, 0, 2, d.displayMode);
  r.soundKind = voiceChoice(ar, r.soundKind, 0, 2, d.soundKind);
  // NaN has no nearest bound, so it takes the default volume; other values are clamped.
  r.waveVolume = std::isnan(r.waveVolume) ? ar.inRangeOr(r.waveVolume, 0.0, 1e6, d.waveVolume)
                                          : ar.clampInto(r.waveVolume, 0.0, 1e6);
  r.midiVolume = ar.clampInto(r.midiVolume, 0, 127);
  r.midiChannel = voiceChoice(ar, r.midiChannel, 0, 15, d.midiChannel);
  r.midiProgram = voiceChoice(ar, r.midiProgram, 0, 127, d.midiProgram);
  r.pan = ar.clampInto(r.pan, 0, 127);
  *this = std::move(r);
}

std::string CSpektrumVoice::getNameWithTransposition() const {
  if (notation.transposition == 0) return name;
  // The sign is always printed: "Horn" with 3 gives "Horn (+3 Halbt.)".
  return fmt::format("{} ({:+d} Halbt.)", name, notation.transposition);
}

bool isVoiceToneVisible(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags, int i) {
  const CSpektrumVoice* v = usable(voices, flags, i);
  // Display mode 2 passes both this test and the MIDI one, so such a voice is drawn twice.
  return v && flags[i].shown && v->displayMode != 1;
}

bool isVoiceMidiVisible(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags, int i) {
  const CSpektrumVoice* v = usable(voices, flags, i);
  return v && flags[i].shown && v->displayMode >= 1;
}

bool isVoiceAudible(const std::vector<CSpektrumVoice>& voices, const std::vector<CVoiceViewFlags>& flags, int i) {
  const CSpektrumVoice* v = usable(voices, flags, i);
  // Does not look at the shown flag, so a hidden voice can still be heard.
  return v && flags[i].soundOn && v->midiOn;
}
