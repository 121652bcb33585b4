/*
 * Fills the recognition settings with defaults by group, and moves them to and from an archive.
 * Loading reads into a fresh record that already holds every default, so fields an older version
 * lacks keep sensible values. The finished record is checked as a whole for equaliser shape and
 * ranges, and only then assigned to the object. A throw on the way therefore leaves the old
 * settings in place.
 */
#include "recognition/ToneExtractParam.h"

#include "analysis/model/VectorArchive.h"
#include "platform/Archive.h"

namespace {

bool inRange(double x, double lo, double hi) { return x >= lo && x <= hi; }  // NaN: false
bool isSwitch(int32_t x) { return x == 0 || x == 1; }

// The dialog's ranges; where an edit field takes any positive number, ten
// times the slider's end or more (thresholds: +100 dB). The recognition turns
// these values into sample counts, velocities and table indices.
bool inDialogRanges(const CToneExtractParam& p) {
  // The threshold limit follows from 10 log10: a ratio of 1e10 is +100 dB.
  constexpr double maxRatio = 1e10, maxSeconds = 100.0, maxFactor = 1e6, maxLevelRatio = 100.0;
  for (double threshold :
       {p.onsetThreshold, p.reattackThreshold, p.endThreshold, p.slowOnsetThreshold})
    if (!(threshold > 0.0 && threshold <= maxRatio)) return false;
  for (double seconds :
       {p.alignStartsWindow, p.minDuration, p.octaveStartWindow, p.semitoneStartWindow})
    if (!inRange(seconds, 0.0, maxSeconds)) return false;
  for (double ratio : {p.octaveLevelRatio, p.semitoneLevelRatio, p.onsetRise, p.reattackRise})
    if (!inRange(ratio, 0.0, maxLevelRatio)) return false;
  for (int32_t flag : {p.onsetOn, p.reattackOn, p.slowOnsetOn, p.alignStartsOn, p.octaveFilterOn,
                       p.semitoneFilterOn, p.recogWaveLines})
    if (!isSwitch(flag)) return false;
  // The negated comparison also rejects NaN, which would slip through a test written as
  // velocityFactor <= 0.
  if (!(p.velocityFactor > 0.0 && p.velocityFactor <= maxFactor) ||
      !inRange(p.importanceFilter, 0.0, maxFactor) || p.noiseSamples < 1 ||
      p.noiseSamples > 10 || p.minVelocity < 1 || p.minVelocity > 127)
    return false;
  // The curve editor keeps its nodes on the piano keys with values 0..1.
  for (int32_t pitch : p.pitchEqPitches)
    if (pitch < 21 || pitch > 108) return false;
  for (float weight : p.pitchEqWeights)
    if (!inRange(weight, 0.0, 1.0)) return false;
  return true;
}

}  // namespace

// The constructor relies on the negative group to set every field, as the members have no
// initialisers. A new field needs a line in one of these blocks or it starts indeterminate.
void CToneExtractParam::setDefaults(int group) {
  const bool all = group < 0;
  if (all || group == 0) {
    onsetOn = 1;
    onsetThreshold = 0.001;
    reattackOn = 1;
    reattackThreshold = 0.001;
    endThreshold = 0.0001;
    velocityFactor = 500.0;
    importanceFilter = 0.05;
    recogWaveLines = 0;
  }
  if (all || group == 1) {
    slowOnsetOn = 0;
    slowOnsetThreshold = 0.001;
    alignStartsOn = 1;
    alignStartsWindow = 0.06;
  }
  if (all || group == 2) {
    noiseSamples = 4;
    // Two nodes of weight 1 at the ends of the key range: a flat curve.
    pitchEqPitches = {21, 108};
    pitchEqWeights = {1.0f, 1.0f};
    minVelocity = 1;
    minDuration = 0.03;
  }
  if (all || group == 3) {
    octaveFilterOn = 1;
    octaveLevelRatio = 0.5;
    octaveStartWindow = 0.05;
    semitoneFilterOn = 1;
    semitoneLevelRatio = 0.5;
    semitoneStartWindow = 0.05;
    onsetRise = 1.1;
    reattackRise = 1.5;
  }
}

// The order of the fields is the file format, so both directions must change together.
void CToneExtractParam::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << archiveVersion;
    ar << onsetOn << onsetThreshold << reattackOn << reattackThreshold;
    ar << slowOnsetOn << slowOnsetThreshold;
    ar << endThreshold << velocityFactor;
    ar << minVelocity << minDuration;
    ar << importanceFilter << recogWaveLines;
    ar << noiseSamples;
    serializeVector(ar, pitchEqPitches);
    serializeVector(ar, pitchEqWeights);
    ar << alignStartsOn << alignStartsWindow;
    ar << octaveFilterOn << octaveLevelRatio << octaveStartWindow;
    ar << semitoneFilterOn << semitoneLevelRatio << semitoneStartWindow;
    ar << onsetRise << reattackRise;
    return;
  }
  CToneExtractParam r;
  int32_t v = 0;
  ar >> v;
  ar >> r.onsetOn >> r.onsetThreshold >> r.reattackOn >> r.reattackThreshold;
  ar >> r.slowOnsetOn >> r.slowOnsetThreshold;
  ar >> r.endThreshold >> r.velocityFactor;
  ar >> r.minVelocity >> r.minDuration;
  if (v >= 3) {
    ar >> r.importanceFilter >> r.recogWaveLines;
    ar >> r.noiseSamples;
    serializeVector(ar, r.pitchEqPitches);
    serializeVector(ar, r.pitchEqWeights);
  } else {
    // Records before version 3 get an importance filter of 0.0 here, not the default 0.05, while
    // noiseSamples and the equaliser keep their defaults.
    r.importanceFilter = 0.0;
    r.recogWaveLines = 0;
  }
  // The tests follow the stored order, not the version order: version 6 put its fields ahead of
  // those from versions 4 and 5. A version 5 record skips this line and reads the next two.
  if (v >= 6) ar >> r.alignStartsOn >> r.alignStartsWindow;
  if (v >= 4) ar >> r.octaveFilterOn >> r.octaveLevelRatio >> r.octaveStartWindow;
  if (v >= 5) ar >> r.semitoneFilterOn >> r.semitoneLevelRatio >> r.semitoneStartWindow;
  if (v >= 7) ar >> r.onsetRise >> r.reattackRise;
  // The equaliser becomes an interpolation over the pitches, which needs at
  // least one node and strictly ascending pitches.
  bool equaliser = !r.pitchEqPitches.empty() && r.pitchEqPitches.size() == r.pitchEqWeights.size();
  // Starts at the second node, so a single node passes; pitches 21, 60, 60 fail at i = 2.
  for (size_t i = 1; equaliser && i < r.pitchEqPitches.size(); ++i)
    if (r.pitchEqPitches[i] <= r.pitchEqPitches[i - 1]) equaliser = false;
  // In a repairing archive one bad value resets the whole record to defaults, including the fields
  // that were valid.
  if (!equaliser || !inDialogRanges(r)) {
    if (!ar.repairsValues())
      throw CArchiveException(CArchiveException::badFormat,
                              equaliser ? "recognition parameter out of range" : "invalid pitch equaliser");
    ar.noteRepair();
    r = CToneExtractParam();
  }
  *this = r;
}
