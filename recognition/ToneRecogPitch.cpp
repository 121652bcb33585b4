// Readers of a computed tone carpet: the standard pitch, the key, the pitch
// curve and the smoothed overtone structure around a pitch.
#include <algorithm>
#include <cmath>

#include "analysis/model/KeyRecog.h"
#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"

namespace {

// Fine index p belongs to semitone p / 10, whose pitch number is that plus 21; index 485 is
// semitone 48, pitch 69.
constexpr int kLoPitch = 21;
constexpr int kSemitones = 88;
constexpr int kFinePerSemitone = 10;
constexpr int kHalfWindow = 5;

// Gauss window (parameter 2.0) of 11 values summing to 2.0; built once, on
// first use, then only read.
const CDoubleVector& pitchSmoothingWindow() {
  static const CDoubleVector window = [] {
    CDoubleVector w;
    w.resize(2 * kHalfWindow + 1, WINDOW_GAUSS, 2.0);
    w.normalizeSum();
    w.scale(2.0);
    return w;
  }();
  return window;
}

}  // namespace

// ---- Standard pitch ---------------------------------------------------------

int CToneRecog::calcStdPitchFrq(int channel, int first, int last, double* stdPitchFrq,
                                double* spread, CBackgrWorkProt* prot) {
  // Tries ten shifts of the semitone grid and keeps the one where the sounding pitches scatter
  // least around their semitones. A shift that splits a note across two semitones raises the
  // spread. Returns 0 on success, 1 when no deviation could be computed and 2 when stopped; the
  // outputs are written only on success.
  requireInit("CToneRecog::calcStdPitchFrq - Not init");
  const int numFine = kSemitones * kFinePerSemitone;
  // The factor 10.0 must match the number of trials, or the reported progress would not run from 0
  // towards 1.
  const double total = 10.0 * (last - first + 1);
  double pitchSums[kSemitones], weightSums[kSemitones];
  std::vector<double> deviations, weights;
  double bestMean = 0.0, bestSpread = 0.0;
  bool haveBest = false;

  for (int trial = 0; trial < 10; ++trial) {
    const int t = trial - 5;
    deviations.clear();
    weights.clear();
    for (int i = first; i <= last; ++i) {
      std::fill(std::begin(pitchSums), std::end(pitchSums), 0.0);
      std::fill(std::begin(weightSums), std::end(weightSums), 0.0);
      const CToneCarpetSample& cs = m_carpet->getSample(i);
      for (int j = 0; j < cs.getNumPitches(); ++j) {
        const int p = cs.getCellPitch(j, t);
        if (p < 0 || p >= numFine) continue;
        const int k = p / kFinePerSemitone;
        const double w = decodeLevel(cs.getCellCodes(channel, j));
        // The pitch is read at the shifted index, so the deviations include the shift until it is
        // taken out below.
        pitchSums[k] += w * m_cellPitches[p];
        weightSums[k] += w;
      }
      for (int k = 0; k < kSemitones; ++k) {
        if (!(weightSums[k] > 0.0)) continue;
        // Each semitone of each sample contributes its level-weighted mean pitch minus its nominal
        // pitch, weighted by its total level, so loud notes count more.
        deviations.push_back(pitchSums[k] / weightSums[k] - (k + kLoPitch));
        weights.push_back(weightSums[k]);
      }
      if (prot && !prot->setProgress((trial * (last - first + 1) + i - first) / total)) return 2;
    }
    double m = 0.0, s = 0.0;
    if (!vectorWeightedStdDev(deviations, weights, &m, &s)) return 1;
    // Removes the trial's own shift. With t = -2 and a mean of 0.01, the carpet lies 0.21
    // semitones above the 440 Hz scale.
    m -= t * 0.1;
    // The strict comparison keeps the earliest trial when spreads are equal.
    if (!haveBest || s < bestSpread) {
      haveBest = true;
      bestMean = m;
      bestSpread = s;
    }
  }
  *stdPitchFrq = pitchToFrq(440.0, 69.0 + bestMean);
  *spread = bestSpread;
  return 0;
}

// ---- Key --------------------------------------------------------------------

int CToneRecog::calcKey(int channel, int first, int last, int count, std::vector<CKeyInfo>& keys,
                        std::vector<double>& scores, CBackgrWorkProt* prot) {
  // Adds the levels of all cells into twelve pitch classes and leaves the ranking of keys to
  // CKeyRecog. Returns 0 on success, 1 when the analysis fails and 2 when stopped.
  requireInit("CToneRecog::calcKey - Not init");
  const int numFine = kSemitones * kFinePerSemitone;
  std::vector<double> profile(12, 0.0);
  for (int i = first; i <= last; ++i) {
    const CToneCarpetSample& cs = m_carpet->getSample(i);
    for (int j = 0; j < cs.getNumPitches(); ++j) {
      const int p = cs.getCellPitch(j, m_stdPitchShiftTenths);
      if (p < 0 || p >= numFine) continue;
      profile[pitchClass(p / kFinePerSemitone + kLoPitch)] +=
          decodeLevel(cs.getCellCodes(channel, j));
    }
    if (prot && !prot->setProgress(static_cast<double>(i - first) / (last - first + 1))) {
      // A stopped run must not leave results of an earlier call in the outputs.
      keys.clear();
      scores.clear();
      return 2;
    }
  }
  CKeyRecog recog;
  recog.init();
  return recog.analyzeKey(profile, count, keys, scores) ? 0 : 1;
}

// ---- Pitch curve ------------------------------------------------------------

bool CToneRecog::calcPitchCurve(int channel, int first, int last, std::vector<double>& levels,
                                std::vector<double>& onsetLevels,
                                std::vector<double>& pitches) const {
  // Takes the loudest cell of each sample. Samples without a level above zero keep 0.0 in all
  // three curves, so a pitch of 0.0 there means no tone; the return value tells whether at least
  // one sample had one.
  requireInit("CToneRecog::calcPitchCurve - Not init");
  // The max turns a reversed range into empty curves; a negative count cast to size_t would become
  // huge.
  const size_t n = static_cast<size_t>(std::max(0, last - first + 1));
  levels.assign(n, 0.0);
  onsetLevels.assign(n, 0.0);
  pitches.assign(n, 0.0);
  bool found = false;
  for (int i = first; i <= last; ++i) {
    const CToneCarpetSample& cs = m_carpet->getSample(i);
    int best = -1;
    double bestLevel = 0.0;
    for (int j = 0; j < cs.getNumPitches(); ++j) {
      const double l = decodeLevel(cs.getCellCodes(channel, j));
      if (l > bestLevel) {
        bestLevel = l;
        best = j;
      }
    }
    if (best < 0) continue;
    const size_t e = static_cast<size_t>(i - first);
    levels[e] = bestLevel;
    // This is the onset level of the loudest cell, not the largest onset level in the sample.
    onsetLevels[e] = decodeLevel(cs.getCellCodesR(channel, best));
    // The scale's formula, not the table: a loaded carpet's index is not
    // bounded by the scale.
    pitches[e] = m_formatT0.getPitch(cs.getCellPitch(best, 0)) - m_stdPitchShift;
    found = true;
  }
  return found;
}

// ---- Smoothed overtone structure ----------------------------------------------

void CToneRecog::getCarpetSmoothedOT(int channel, int sampleIndex, int pitchIndex,
                                     COTStructure& out, int startCell, int* foundCell) const {
  // Adds up the structures of the cells within five fine steps of pitchIndex, each scaled by its
  // level and a Gauss weight. Channel -1 is accepted besides 0 and 1.
  requireInit("CToneRecog::getCarpetSmoothedOT - Not init");
  if (channel < -1 || channel > 1)
    fatalError("CToneRecog::getCarpetSmoothedOT - Invalid channel");
  if (channel == 1 && m_numChan < 2)
    fatalError("CToneRecog::getCarpetSmoothedOT - R-channel not available");
  if (sampleIndex < 0 || sampleIndex >= m_numSamples)
    fatalError("CToneRecog::getCarpetSmoothedOT - Invalid sample index");
  if (pitchIndex < 0 || pitchIndex >= m_numFinePitches)
    fatalError("CToneRecog::getCarpetSmoothedOT - Invalid pitch index");
  const CDoubleVector& window = pitchSmoothingWindow();

  out.clear();
  const CToneCarpetSample& cs = m_carpet->getSample(sampleIndex);
  const int n = cs.getNumPitches();
  // An empty sample returns a cleared structure and leaves foundCell unwritten, so callers should
  // set it beforehand.
  if (n == 0) return;
  const int lo = pitchIndex - kHalfWindow, hi = pitchIndex + kHalfWindow;
  // The hint only shortens the search: the walk goes back to the window's lower edge, and the loop
  // below moves up from there. Both rely on cells being ordered by rising pitch.
  int s = startCell == noCellHint ? n / 2 : std::clamp(startCell, 0, n - 1);
  while (s >= 1 && getCarpetShPitchInd(sampleIndex, s, false) > lo) --s;

  int found = -1;
  for (;; ++s) {
    // A cell moved off the scale has no pitch to stand at: it is skipped,
    // never counted as index -1.
    const int p = getCarpetShPitchInd(sampleIndex, s, true);
    // Near the bottom of the scale lo is negative: pitchIndex 2 gives -3, so the range test alone
    // would accept -1.
    if (p >= 0 && p >= lo && p <= hi) {
      const double level = decodeLevel(cs.getCellCodes(channel, s));
      out.add(scaleOTStructure(level * window.get(p - lo), cs.getCellStructure(s)));
      // Remembers the first cell at or above the requested pitch, not the loudest in the window.
      if (found < 0 && p >= pitchIndex) found = s;
    }
    if (s == n - 1 || p >= hi) break;
  }
  // With no such cell in the window, the cell where the scan stopped is reported, which is still a
  // valid index.
  if (found < 0) found = s;
  if (foundCell) *foundCell = found;
}
