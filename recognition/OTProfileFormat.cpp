/*
 * Converts between pitches and indices on an equal-step axis and collects the overtone values of a
 * fundamental from a profile laid out on such an axis. The scale initialisers set the axis and
 * then derive both offset tables from its step, so getOTVector can find an overtone by one
 * addition. Code that changes pitchStep directly has to call initOTOffsets again, or the tables
 * belong to the old step.
 */
#include "recognition/OTProfileFormat.h"

#include "audio/PitchMath.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"

COTProfileFormat::COTProfileFormat()
    : pitchBase(60.0), pitchStep(1.0), numPitches(1), numExtPitches(1), stdPitchFrq(440.0) {
  initOTOffsets();
}

void COTProfileFormat::initToneScala(int32_t loPitch, int32_t hiPitch, int32_t pitchesPerTone,
                                     double stdPitchFrq) {
  if (hiPitch < loPitch) fatalError("COTProfileFormat::initToneScala - Invalid pitch area");
  if (pitchesPerTone < 1)
    fatalError("COTProfileFormat::initToneScala - Invalid pitches-per-tone-value");
  if (!(stdPitchFrq > 0.0))
    fatalError("COTProfileFormat::initToneScala - Invalid std-pitch-frequency");
  initExtToneScala(loPitch, hiPitch, hiPitch, pitchesPerTone, stdPitchFrq);
}

void COTProfileFormat::initExtToneScala(int32_t loPitch, int32_t hiPitch, int32_t extHiPitch,
                                        int32_t pitchesPerTone, double stdPitchFrq) {
  if (hiPitch < loPitch || extHiPitch < hiPitch)
    fatalError("COTProfileFormat::initExtToneScala - Invalid pitch area");
  if (pitchesPerTone < 1)
    fatalError("COTProfileFormat::initExtToneScala - Invalid pitches-per-tone-value");
  if (!(stdPitchFrq > 0.0))
    fatalError("COTProfileFormat::initExtToneScala - Invalid std-pitch-frequency");
  // For pitches from 21 with 3 indices each, the base is 20.5 and the step 1/3; index 1 is then
  // centred on 20.5 + 1.5/3 = 21, the whole pitch.
  pitchBase = loPitch - 0.5;
  numPitches = (hiPitch - loPitch + 1) * pitchesPerTone;
  pitchStep = 1.0 / pitchesPerTone;
  numExtPitches = (extHiPitch - loPitch + 1) * pitchesPerTone;
  this->stdPitchFrq = stdPitchFrq;
  initOTOffsets();
}

void COTProfileFormat::initOTOffsets() {
  for (int k = 0; k < COTStructure::count; ++k) {
    const double steps = frqFactorToSemitones(k + 1) / pitchStep;
    otOffsets[k] = roundToInt(steps);
    // Rounded from the exact distance rather than from otOffsets, so the error stays within half a
    // fine step instead of half an index.
    otFineOffsets[k] = roundToInt(steps * fineStepsPerIndex);
  }
}

int32_t COTProfileFormat::indexAgainst(double pitch, bool checked, int32_t count) const {
  // The 0.5 moves the reference from the lower edge of an index to its centre.
  const int32_t i = roundToInt((pitch - pitchBase) / pitchStep - 0.5);
  if (!checked) return i;
  return i >= 0 && i < count ? i : -1;
}

int32_t COTProfileFormat::getIndex(double pitch, bool checked) const {
  return indexAgainst(pitch, checked, numPitches);
}

int32_t COTProfileFormat::getExtIndex(double pitch, bool checked) const {
  return indexAgainst(pitch, checked, numExtPitches);
}

int32_t COTProfileFormat::getFineIndex(double pitch) const {
  // The integer half is 500, so a pitch at the centre of index 2 gives 2002 + 500 = 2502.
  return roundToInt(((pitch - pitchBase) / pitchStep - 0.5) * fineStepsPerIndex) +
         fineStepsPerIndex / 2;
}

double COTProfileFormat::getPitch(int32_t index) const {
  return pitchBase + (index + 0.5) * pitchStep;
}

void COTProfileFormat::getOTVector(const std::vector<double>& profile, int32_t index,
                                   COTStructure& out) const {
  out.clear();
  const int64_t size = static_cast<int64_t>(profile.size());
  for (int k = 0; k < COTStructure::count; ++k) {
    // The 64-bit sum cannot overflow, and a negative index is allowed: overtones that reach into
    // the profile are still picked up.
    const int64_t j = static_cast<int64_t>(index) + otOffsets[k];
    if (j >= 0 && j < size) out[k] = profile[static_cast<size_t>(j)];
  }
}

int32_t getOTPitchLimit(int32_t pitch) {
  return pitch + roundToInt(frqFactorToSemitones(16.0)) + 2;
}
